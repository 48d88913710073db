#pragma once

#include "cardreader/photo/PhotoFile.h"
#include "cardreader/photo/PhotoImage.h"
#include "cardreader/record/CardReader.h"

#include "platform/component/Control.h"
#include "platform/component/DispatchObject.h"

#include <filesystem>
#include <optional>
#include <string>

namespace cardreader {

// The ID-card reader control "CARDOVO.CardovoCtrl.1": reader settings, the
// last status, the last card and its photo, driven by its host through the
// dispatch interface _DCardovo. It shows nothing itself: its two message
// boxes, its redraw requests and its drawing go through the host's site
// (without a site the messages go to standard error).
//
// Ambient values it reads from the site before each read:
//   ReaderSerialPorts  the device paths of COM1, COM2, ... separated by
//                      blanks; without it the system's serial devices
//   ReaderUsbDevice    "vvvv:pppp" of the USB reader; without it none
class CardovoControl : public platform::DispatchObject, public platform::Control {
public:
    static constexpr const char* kProgId = "CARDOVO.CardovoCtrl.1";
    static constexpr const char* kSerialPortsAmbient = "ReaderSerialPorts";
    static constexpr const char* kUsbDeviceAmbient = "ReaderUsbDevice";

    // Dispatch ids of _DCardovo.
    enum Member {
        Port = 1,
        PhotoPathId = 2,
        ActivityLFrom = 3,
        ActivityLTo = 4,
        Name = 5,
        NameL = 6,
        Sex = 7,
        SexL = 8,
        Nation = 9,
        NationL = 10,
        Born = 11,
        BornL = 12,
        Address = 13,
        CardNo = 14,
        Police = 15,
        Activity = 16,
        ActivityL = 17,
        SetPortNum = 18,
        GetState = 19,
        ReadCardId = 20,
        Flag = 21,
        GetImage = 22,
        BaudRate = 23,
    };

    // vendorFolder: where the reader vendor's libraries are loaded from.
    explicit CardovoControl(std::filesystem::path vendorFolder);

    platform::Control* control() noexcept override { return this; }
    void setSite(platform::ControlSite* site) noexcept override { m_site = site; }
    void draw(const platform::DrawSurface& surface) noexcept override;

    // The members, as the dispatch interface calls them.
    void setPort(const std::string& text);
    void setPhotoPath(const std::string& text);
    const std::string& photoPath() const { return m_photoPath; }
    bool temporaryFolderMode() const { return m_temporaryMode; }
    void setFlag(int flag);
    void setBaudRate(int rate);
    int readCard();
    int getState();
    std::string getImage();
    const CardReader& reader() const { return m_reader; }
    bool hasPhoto() const { return m_photo.has_value(); }

private:
    void addMembers();
    void addText(int id, const char* name, std::u16string (CardovoControl::*text)() const);
    int photoSteps(const CardRecord& record, std::span<const std::uint8_t> photo, bool overUsb);
    void message(const std::string& title, const std::string& text, platform::MessageIcon icon);
    ReaderPorts readerPorts() const;

    std::u16string sex() const;
    std::u16string bornL() const;
    std::u16string activity() const;
    std::u16string activityL() const;

    VendorLibraries m_vendor;
    CardReader m_reader;
    platform::ControlSite* m_site = nullptr;
    std::string m_photoPath;
    bool m_temporaryMode = true;
    std::optional<PhotoImage> m_photo;
};

// The control's private temporary folder, made once per process (mode 0700,
// under $TMPDIR or /tmp) and removed when the process ends, ending with "/";
// empty when it cannot be made.
std::string privateTemporaryFolder();

// What the port property makes of a text: "USB" (any case) is 1001; else
// every "串口" is removed and the leading decimal number read (none: 0).
int portSelectorOfText(const std::string& text);

} // namespace cardreader
