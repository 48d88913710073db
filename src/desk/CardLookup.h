#pragma once

#include "desk/DeskCandidates.h"

#include <QString>
#include <memory>

namespace core {
struct ProgramContext;
}

namespace desk {

class CardReaderHost;

// What the ID-card lookup shows and reads on the desk form (FrmPhoto
// implements it; tests script it).
class CardLookupView : public virtual DeskBoxes {
public:
    // A grabbed still waits for its save or cancel: the candidate controls
    // are disabled.
    virtual bool stillPending() const = 0;
    // A window the desk opened over itself is open.
    virtual bool ownWindowOpen() const = 0;
    // The ID number of the last card read (txtStuIdNo).
    virtual QString cardNumber() const = 0;
    virtual void setCardNumber(const QString& number) = 0;
    // Stops the poll's timer and unticks its box.
    virtual void stopCardPoll() = 0;
    virtual bool chooseCandidate(const QString& stuNo) = 0;
    virtual void openSessionsWindow() = 0;
    // The control asks to be drawn again.
    virtual void redrawCard() = 0;
};

// The desk's ID-card lookup: the reader control, the poll step the desk
// timer runs once a second while the box is ticked, and the choice of the
// candidate of the enabled sessions whose ID number the card holds.
class CardLookup {
public:
    // The deployment settings of the reader: the serial devices that stand
    // for COM1, COM2, ... (blank-separated; unset: the system's serial
    // devices) and the USB reader's "vvvv:pppp" (unset: none).
    static const QString SerialPortsSetting;
    static const QString UsbDeviceSetting;

    // Creates the reader control of the program folder; without one the
    // lookup by number still works and switching the poll on says why.
    CardLookup(core::ProgramContext& context, DeskStore& store, const DeskCandidates& candidates, CardLookupView& view);
    ~CardLookup();
    CardLookup(const CardLookup&) = delete;
    CardLookup& operator=(const CardLookup&) = delete;

    // The reader control; null when it could not be created.
    CardReaderHost* reader() const { return m_reader.get(); }

    // The poll is switched on: false (told, the poll stopped) without a
    // reader control.
    bool switchOn();
    // One poll step: reads a card and chooses its candidate. Skipped while a
    // step is under way (its read, its box), while a window of the desk is
    // open over it and while a still is pending; a number left from the
    // step before is emptied first, so one card chooses every second step.
    void pollStep();
    // Chooses the candidate of the enabled sessions whose ID number is the
    // card number shown, or says there is none or more than one.
    void findByCardNumber();

private:
    core::ProgramContext& m_context;
    DeskStore& m_store;
    const DeskCandidates& m_candidates;
    CardLookupView& m_view;
    std::unique_ptr<CardReaderHost> m_reader;
    QString m_readerError;
    bool m_polling = false;
};

} // namespace desk
