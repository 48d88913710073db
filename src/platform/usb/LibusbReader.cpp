/*
 * Opens a USB device by vendor and product id through libusb. It exchanges commands and replies
 * over the first bulk or interrupt IN and OUT endpoints of the device's first interface. The
 * finder creates one libusb context on first use and shares it with every device it opens, so the
 * context outlives each handle. A command can arrive in two pieces: startCommand keeps the first
 * and finishCommand appends the rest and sends it all as one OUT transfer. Header and body reads
 * take from the same buffer of received IN data, so bytes beyond what the header asked for are
 * left for the body.
 */
#include "platform/usb/LibusbReader.h"

#include <libusb.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Each single transfer waits at most this long.
constexpr unsigned int kTransferTimeoutMs = 3000;
// Each IN transfer asks for this many bytes; anything beyond what a take needs stays in
// m_received.
constexpr std::size_t kInChunk = 2048;

class LibusbReaderDevice final : public UsbReaderDevice {
public:
    LibusbReaderDevice(std::shared_ptr<libusb_context> context, libusb_device_handle* handle, unsigned char endpointIn,
                       unsigned char endpointOut, bool interruptIn, bool interruptOut)
        : m_context(std::move(context))
        , m_handle(handle)
        , m_in(endpointIn)
        , m_out(endpointOut)
        , m_interruptIn(interruptIn)
        , m_interruptOut(interruptOut)
    {
    }

    ~LibusbReaderDevice() override
    {
        // The destructor body runs before m_context is released, so the context can only be exited
        // after this handle is closed.
        libusb_release_interface(m_handle, 0);
        libusb_close(m_handle);
    }

    bool startCommand(const std::uint8_t* bytes, std::size_t size) override
    {
        m_command.assign(bytes, bytes + size);
        // Nothing is sent yet, so this cannot fail.
        return true;
    }

    bool finishCommand(const std::uint8_t* bytes, std::size_t size) override
    {
        m_command.insert(m_command.end(), bytes, bytes + size);
        // Unread bytes from an earlier reply are dropped, so the next header read starts at the
        // new reply.
        m_received.clear();
        int sent = 0;
        const int length = static_cast<int>(m_command.size());
        const int rc = m_interruptOut
            ? libusb_interrupt_transfer(m_handle, m_out, m_command.data(), length, &sent, kTransferTimeoutMs)
            : libusb_bulk_transfer(m_handle, m_out, m_command.data(), length, &sent, kTransferTimeoutMs);
        // Cleared so that a finishCommand without a prior startCommand sends only its own bytes.
        m_command.clear();
        // A short send counts as a failure.
        return rc == 0 && sent == length;
    }

    bool readReplyHeader(std::uint8_t* buffer, std::size_t size, std::size_t* received) override
    {
        return take(buffer, size, received);
    }

    bool readReplyBody(std::uint8_t* buffer, std::size_t size, std::size_t* received) override
    {
        return take(buffer, size, received);
    }

private:
    // Hands out size bytes of the reply, reading IN transfers as needed; a
    // transfer that times out ends the take with what arrived.
    bool take(std::uint8_t* buffer, std::size_t size, std::size_t* received)
    {
        while (m_received.size() < size) {
            std::uint8_t chunk[kInChunk];
            int got = 0;
            const int rc = m_interruptIn
                ? libusb_interrupt_transfer(m_handle, m_in, chunk, static_cast<int>(kInChunk), &got, kTransferTimeoutMs)
                : libusb_bulk_transfer(m_handle, m_in, chunk, static_cast<int>(kInChunk), &got, kTransferTimeoutMs);
            // A timeout is not an error; got may still count bytes that arrived before it.
            if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT)
                return false;
            // A transfer that brings nothing ends the take, and the caller gets fewer than size
            // bytes.
            if (got <= 0)
                break;
            m_received.insert(m_received.end(), chunk, chunk + got);
        }
        const std::size_t count = std::min(size, m_received.size());
        std::copy_n(m_received.begin(), count, buffer);
        // Leftover bytes wait for the next take.
        m_received.erase(m_received.begin(), m_received.begin() + static_cast<std::ptrdiff_t>(count));
        *received = count;
        return true;
    }

    std::shared_ptr<libusb_context> m_context;
    libusb_device_handle* m_handle;
    unsigned char m_in;
    unsigned char m_out;
    bool m_interruptIn;
    bool m_interruptOut;
    std::vector<std::uint8_t> m_command;
    std::vector<std::uint8_t> m_received;
};

} // namespace

LibusbReaderFinder::LibusbReaderFinder(UsbDeviceId id)
    : m_id(id)
{
}

std::unique_ptr<UsbReaderDevice> LibusbReaderFinder::open()
{
    // If libusb_init fails, m_context stays null, so a later open tries again.
    if (!m_context) {
        libusb_context* context = nullptr;
        if (libusb_init(&context) != 0)
            return nullptr;
        // libusb_exit runs when the finder and every device it opened have let go of the context.
        m_context = std::shared_ptr<libusb_context>(context, libusb_exit);
    }
    // Only the first device matching the id is opened.
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(m_context.get(), m_id.vendorId, m_id.productId);
    if (!handle)
        return nullptr;

    // The first IN and OUT endpoints of the first interface.
    int in = -1, out = -1;
    bool interruptIn = false, interruptOut = false;
    libusb_config_descriptor* config = nullptr;
    // If the descriptor cannot be read, in and out stay -1 and the open fails below.
    if (libusb_get_active_config_descriptor(libusb_get_device(handle), &config) == 0) {
        if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
            const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
            for (int i = 0; i < setting.bNumEndpoints; ++i) {
                const libusb_endpoint_descriptor& endpoint = setting.endpoint[i];
                const int type = endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
                if (type != LIBUSB_TRANSFER_TYPE_BULK && type != LIBUSB_TRANSFER_TYPE_INTERRUPT)
                    continue;
                const bool interrupt = type == LIBUSB_TRANSFER_TYPE_INTERRUPT;
                if ((endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
                    // The first endpoint found in each direction is kept; later ones are ignored.
                    if (in < 0) {
                        in = endpoint.bEndpointAddress;
                        interruptIn = interrupt;
                    }
                } else if (out < 0) {
                    out = endpoint.bEndpointAddress;
                    interruptOut = interrupt;
                }
            }
        }
        libusb_free_config_descriptor(config);
    }
    // Any kernel driver on the interface is detached when it is claimed and reattached when it is
    // released.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    // On failure only the handle is closed; the shared context stays for the next open.
    if (in < 0 || out < 0 || libusb_claim_interface(handle, 0) != 0) {
        libusb_close(handle);
        return nullptr;
    }
    return std::make_unique<LibusbReaderDevice>(m_context, handle, static_cast<unsigned char>(in),
                                                static_cast<unsigned char>(out), interruptIn, interruptOut);
}

} // namespace platform
