/*
 * Implements the ID-card reader control: it binds the dispatch ids of _DCardovo to getters,
 * setters and methods over a CardReader, and turns port, baud and flag settings into reader
 * settings. readCard clears the kept photo, loads the ports from the site's ambient values and
 * runs the read; the reader calls back into photoSteps for the photo and into the read-ended
 * callback, which asks the site to redraw. photoSteps decodes the photo through the vendor
 * libraries under a file stem in the photo folder and keeps the loaded BMP. getImage turns that
 * photo into base64 JPEG text, and draw stretches it over the host's surface.
 */
#include "cardreader/control/CardovoControl.h"

#include "cardreader/photo/Base64.h"
#include "cardreader/photo/JpegEncode.h"
#include "cardreader/protocol/ResultCodes.h"
#include "cardreader/record/StatusText.h"
#include "cardreader/record/Ucs2.h"
#include "platform/serial/SerialDevices.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cardreader {

namespace {

// The only rates setBaudRate passes on; any other value becomes kDefaultBaudRate.
constexpr int kBaudRates[] = {9600, 19200, 38400, 57600, 115200};
// Opaque white in the 0xAARRGGBB layout draw writes; used for every row when there is no photo.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Creates every "/"-ended prefix of path that does not exist, from the
// left; stops at the first that cannot be made.
void createFolders(const std::string& path)
{
    // Each slash yields one prefix: for "a/b/c" it makes "a/" and then "a/b/", while "c" has no
    // trailing slash and is not made; setPhotoPath appends that slash first.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash + 1);
        struct stat info {};
        // lstat makes any existing entry, a symbolic link included, count as present, so it is
        // skipped rather than made.
        if (::lstat(prefix.c_str(), &info) == 0)
            continue;
        // EEXIST covers a folder made in the meantime; any other failure stops the walk, so no
        // deeper prefix is attempted.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return;
    }
}

} // namespace

std::string privateTemporaryFolder()
{
    // call_once makes the folder once even when threads ask together; later calls return the same
    // string, which stays empty if mkdtemp failed, since the attempt is not repeated.
    static std::once_flag once;
    static std::string folder;
    std::call_once(once, [] {
        const char* base = std::getenv("TMPDIR");
        // A TMPDIR not starting with "/" is ignored, so the folder path is always absolute.
        std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/cardovo-XXXXXX";
        // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
        if (::mkdtemp(pattern.data())) {
            folder = pattern + "/";
            // The folder and the photo files in it live as long as the process.
            std::atexit([] {
                std::error_code ignored;
                // The error code overload keeps a failing removal from throwing during exit.
                std::filesystem::remove_all(folder, ignored);
            });
        }
    });
    return folder;
}

int portSelectorOfText(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "USB", "usb" or any other mix of case selects kFoundOnUsb directly.
    if (lower == "usb")
        return kFoundOnUsb;
    std::string rest = text;
    static const std::string serial = "串口";
    // Every occurrence is removed, matched byte for byte, so the marker before or after the number
    // both leave just the number.
    for (std::size_t at; (at = rest.find(serial)) != std::string::npos;)
        rest.erase(at, serial.size());
    // Read as the system reads a number from text: blanks, a sign, digits.
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '-' || rest[i] == '+'))
        negative = rest[i++] == '-';
    long long value = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (rest[i] - '0'), INT_MAX);
    return static_cast<int>(negative ? -value : value);
}

// m_reader starts with empty ports; readCard installs the real ones before each read.
CardovoControl::CardovoControl(std::filesystem::path vendorFolder)
    : m_vendor(std::move(vendorFolder))
    , m_reader(ReaderPorts{})
{
    m_reader.setPhotoStep([this](const CardRecord& record, std::span<const std::uint8_t> photo, bool overUsb) {
        return photoSteps(record, photo, overUsb);
    });
    m_reader.setReadEnded([this] {
        // Without a site nothing is redrawn.
        if (m_site)
            m_site->invalidate();
    });
    addMembers();
}

// Registers a zero-argument method whose result is the UTF-8 form of one of the computed texts.
void CardovoControl::addText(int id, const char* name, std::u16string (CardovoControl::*text)() const)
{
    addMethod(id, name, 0,
              [this, text](std::span<platform::Variant>) { return platform::Variant(toUtf8((this->*text)())); });
}

void CardovoControl::addMembers()
{
    using platform::Variant;
    // Registers a zero-argument method returning one field of the last card record as UTF-8.
    const auto field = [this](int id, const char* name, std::u16string CardRecord::*member) {
        addMethod(id, name, 0,
                  [this, member](std::span<Variant>) { return Variant(toUtf8(m_reader.record().*member)); });
    };
    // Port has an empty getter: it can be set but not read back.
    addProperty(Port, "port", {}, [this](const Variant& value) { setPort(value.toString()); });
    addProperty(
        PhotoPathId, "PhotoPath", [this] { return Variant(m_photoPath); },
        [this](const Variant& value) { setPhotoPath(value.toString()); });
    addProperty(ActivityLFrom, "ActivityLFrom", [this] { return Variant(toUtf8(m_reader.record().validFrom)); });
    addProperty(ActivityLTo, "ActivityLTo", [this] { return Variant(toUtf8(m_reader.record().validTo)); });
    field(Name, "Name", &CardRecord::name);
    addMethod(NameL, "NameL", 0, [this](std::span<Variant>) {
        std::u16string name = m_reader.record().name;
        // Only the ASCII space is removed: "A B" gives "AB".
        std::erase(name, u' ');
        return Variant(toUtf8(name));
    });
    addText(Sex, "Sex", &CardovoControl::sex);
    field(SexL, "SexL", &CardRecord::sexText);
    field(Nation, "Nation", &CardRecord::nationCode);
    field(NationL, "NationL", &CardRecord::nationName);
    field(Born, "Born", &CardRecord::birthDate);
    addText(BornL, "BornL", &CardovoControl::bornL);
    field(Address, "Address", &CardRecord::address);
    field(CardNo, "CardNo", &CardRecord::idNumber);
    field(Police, "Police", &CardRecord::authority);
    addText(Activity, "Activity", &CardovoControl::activity);
    addText(ActivityL, "ActivityL", &CardovoControl::activityL);
    addMethod(SetPortNum, "setPortNum", 1, [this](std::span<Variant> args) {
        // The number is used as the selector as it stands, without the text reading that Port
        // applies; the method always returns 0.
        m_reader.setPortSelector(args[0].toInt());
        return Variant(0);
    });
    addMethod(GetState, "GetState", 0, [this](std::span<Variant>) { return Variant(getState()); });
    addMethod(ReadCardId, "ReadCard", 0, [this](std::span<Variant>) { return Variant(readCard()); });
    addProperty(Flag, "Flag", {}, [this](const Variant& value) { setFlag(value.toInt()); });
    addMethod(GetImage, "GetImage", 0, [this](std::span<Variant>) { return Variant(getImage()); });
    addProperty(BaudRate, "BaudRate", {}, [this](const Variant& value) { setBaudRate(value.toInt()); });
}

void CardovoControl::setPort(const std::string& text)
{
    m_reader.setPortSelector(portSelectorOfText(text));
}

void CardovoControl::setPhotoPath(const std::string& text)
{
    m_photoPath = text;
    // An empty path selects temporary mode: photos go to the private folder under the fixed stem
    // "image", and the BMP is deleted once loaded.
    if (m_photoPath.empty()) {
        m_photoPath = privateTemporaryFolder();
        m_temporaryMode = true;
        return;
    }
    // The trailing slash lets createFolders make the last folder and lets photoSteps append a file
    // stem directly.
    if (m_photoPath.back() != '/')
        m_photoPath += '/';
    createFolders(m_photoPath);
    m_temporaryMode = false;
}

void CardovoControl::setFlag(int flag)
{
    // Only 1 selects strict reading; any other value, 0 included, is tolerant.
    m_reader.setReadMode(flag == 1 ? kStrictReadMode : kTolerantReadMode);
}

void CardovoControl::setBaudRate(int rate)
{
    const bool known = std::find(std::begin(kBaudRates), std::end(kBaudRates), rate) != std::end(kBaudRates);
    m_reader.setBaudRate(known ? rate : kDefaultBaudRate);
}

ReaderPorts CardovoControl::readerPorts() const
{
    // Starts from the system defaults; a non-empty ReaderSerialPorts replaces the serial list with
    // its blank-separated words in order, COM1 first, and a non-empty ReaderUsbDevice replaces the
    // USB finder with one for that id.
    ReaderPorts ports = defaultReaderPorts();
    if (!m_site)
        return ports;
    if (const std::string list = m_site->ambient(kSerialPortsAmbient); !list.empty()) {
        ports.serialDevices.clear();
        std::istringstream words(list);
        for (std::string device; words >> device;)
            ports.serialDevices.push_back(device);
    }
    if (const std::string usb = m_site->ambient(kUsbDeviceAmbient); !usb.empty())
        ports.usb = platform::makeUsbReaderFinder(platform::parseUsbDeviceId(usb));
    return ports;
}

int CardovoControl::readCard()
{
    // Cleared first, so a failed read leaves no photo of an earlier card for getImage or draw.
    m_photo.reset();
    m_reader.setPorts(readerPorts());
    return m_reader.ReadCard();
}

int CardovoControl::photoSteps(const CardRecord& record, std::span<const std::uint8_t> photo, bool overUsb)
{
    // When setPhotoPath was never called, m_temporaryMode keeps its initial true, so the temporary
    // stem "image" is used.
    if (m_photoPath.empty())
        m_photoPath = privateTemporaryFolder(); // the mode stays as it is
    if (m_photoPath.empty())
        return kFileFailed;
    // Only a well-formed ID number names a file.
    if (!m_temporaryMode && !isCardNumberFileName(record.idNumber))
        return kFileFailed;
    // For example "/photos/" and number N give the stem "/photos/N", so the files are
    // "/photos/N.wlt" and "/photos/N.bmp".
    const std::string stem = m_photoPath + (m_temporaryMode ? std::string("image") : toUtf8(record.idNumber));
    const int decoded = DecodePhotoFile(stem + ".wlt", photo, overUsb, m_vendor);
    // Any decoder status other than kDecoderDone is returned unchanged.
    if (decoded != kDecoderDone)
        return decoded;
    m_photo = LoadBmpFile(stem + ".bmp");
    if (m_temporaryMode)
        ::unlink((stem + ".bmp").c_str());
    return kSuccess;
}

void CardovoControl::message(const std::string& title, const std::string& text, platform::MessageIcon icon)
{
    if (m_site)
        m_site->showMessage(title, text, icon);
    else
        std::fprintf(stderr, "%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", text.c_str());
}

int CardovoControl::getState()
{
    // The text shown is for the status as it stood before the vendor's state query.
    message({}, toUtf8(GetStatusText(m_reader.lastStatus())), platform::MessageIcon::None);
    m_vendor.stateQuery();
    return m_reader.lastStatus();
}

std::string CardovoControl::getImage()
{
    if (!m_photo)
        return {};
    std::vector<std::uint8_t> jpeg;
    // JPEG library messages become critical message boxes, or lines on standard error when there
    // is no site.
    const int status = EncodeDibToJpegBuffer(&jpeg, *m_photo, JpegParameters{}, [this](const std::string& text) {
        message("JPEG Library Error", text, platform::MessageIcon::Critical);
    });
    if (status != kSuccess)
        return {};
    // The buffer has one byte more than base64Length; the string is then cut to the count
    // EncodeBase64 returns.
    std::string text(base64Length(jpeg.size()) + 1, '\0');
    text.resize(EncodeBase64(jpeg.size(), jpeg.data(), text.data(), text.size()));
    return text;
}

void CardovoControl::draw(const platform::DrawSurface& surface) noexcept
{
    // Missing pixels or a non-positive size means nothing is drawn.
    if (!surface.pixels || surface.width <= 0 || surface.height <= 0)
        return;
    for (int y = 0; y < surface.height; ++y) {
        auto* line =
            reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(surface.pixels) + y * surface.stride);
        if (!m_photo) {
            std::fill(line, line + surface.width, kWhite);
            continue;
        }
        // Stretched over the whole surface; the stored rows run bottom-up.
        const int sourceY = m_photo->height - 1 - int(std::int64_t(y) * m_photo->height / surface.height);
        const std::uint8_t* row = m_photo->pixels() + std::size_t(sourceY) * m_photo->rowSize();
        for (int x = 0; x < surface.width; ++x) {
            // Three bytes per source pixel, stored blue, green, red, packed into 0xFFRRGGBB.
            const std::uint8_t* pixel = row + 3 * std::size_t(std::int64_t(x) * m_photo->width / surface.width);
            line[x] = 0xFF000000u | std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[0];
        }
    }
}

std::u16string CardovoControl::sex() const
{
    const std::u16string& code = m_reader.record().sexCode;
    if (code.empty())
        return {};
    // "1" stays "1", any other non-empty code becomes "0", and an empty code stays empty.
    return code == u"1" ? u"1" : u"0";
}

std::u16string CardovoControl::bornL() const
{
    const std::u16string& born = m_reader.record().birthDate;
    // An empty birth date gives empty text rather than being formatted.
    return born.empty() ? std::u16string() : FormatCardDate(born, kBirthDateStyle);
}

std::u16string CardovoControl::activity() const
{
    // The two dates are joined with no separator.
    return m_reader.record().validFrom + m_reader.record().validTo;
}

std::u16string CardovoControl::activityL() const
{
    const CardRecord& record = m_reader.record();
    // Only validFrom is checked; an empty validTo is still formatted after the "-".
    if (record.validFrom.empty())
        return {};
    return FormatCardDate(record.validFrom, kValidityDateStyle) + u"-"
        + FormatCardDate(record.validTo, kValidityDateStyle);
}

} // namespace cardreader
