/*
 * Checks properties of a parsed base message for the card reader fuzz targets, aborting on the
 * first broken one. checkBaseMessage splits the reply data and requires the photo to lie inside
 * the input. It then parses the text part into a record and holds each field to its width through
 * checkText. Finally it builds the text block again from the record and parses that block a second
 * time to compare.
 */
#include "CardChecks.h"

#include "cardreader/record/CardReader.h"
#include "cardreader/record/CardRecord.h"
#include "cardreader/record/StatusText.h"
#include "cardreader/record/Ucs2.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzcardreader {

// Prints before aborting so the broken property shows in the fuzzer's log. The header declares it
// noreturn, so callers need no return after it.
void fail(const char* what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

namespace {

// Width counts UTF-16 units. A NUL is never allowed, and a space only in fields whose spaceless
// flag is false. The UTF-8 bound holds even for surrogate pairs: two units become four bytes,
// within the six allowed. A full 15-unit name may take at most 45 bytes.
void checkText(const std::u16string& text, std::size_t width, bool spaceless, const char* what)
{
    if (text.size() > width)
        fail(what);
    for (char16_t c : text) {
        if (c == 0 || (spaceless && c == u' '))
            fail(what);
    }
    const std::string utf8 = cardreader::toUtf8(text);
    if (utf8.size() > 3 * text.size())
        fail("UTF-8 longer than three bytes a character");
}

} // namespace

void checkBaseMessage(std::span<const std::uint8_t> data)
{
    using namespace cardreader;
    const auto message = SplitBaseMessage(data);
    // Refusal is accepted only for short data: at 260 bytes or more the whole text block is
    // present, so the split must succeed.
    if (!message) {
        if (data.size() >= 260)
            fail("a base message with the whole text block was refused");
        return;
    }
    // The photo is a view into the input, so both of its ends must fall within data.
    if (message->photo.data() < data.data()
        || message->photo.data() + message->photo.size() > data.data() + data.size())
        fail("photo outside the data");

    CardRecord record;
    ParseBaseMessage(message->text, record);
    checkText(record.name, 15, false, "name");
    checkText(record.sexCode, 1, false, "sex code");
    checkText(record.nationCode, 2, false, "nation code");
    checkText(record.nationName, 9, false, "nation name");
    checkText(record.birthDate, 8, false, "birth date");
    checkText(record.address, 35, true, "address");
    checkText(record.idNumber, 18, false, "id number");
    checkText(record.authority, 15, true, "authority");
    checkText(record.validFrom, 8, false, "valid from");
    checkText(record.validTo, 8, true, "valid to");
    if (!(record.sexText.empty() || record.sexText == u"男" || record.sexText == u"女"))
        fail("sex text");
    // The formatted birth date may be at most 11 units long, and the formatted validity date at
    // most 10.
    if (FormatCardDate(record.birthDate, kBirthDateStyle).size() > 11)
        fail("birth date text");
    if (FormatCardDate(record.validTo, kValidityDateStyle).size() > 10)
        fail("validity text");

    // Building the block again from the record gives the same card back:
    // the looked-up texts, and a field that filled its width.
    CardRecord again;
    ParseBaseMessage(BuildCardTextBlock(record), again);
    // Only the looked-up sex and nation texts are compared in every case. The id number is
    // compared only when it filled all 18 units, since a shorter one may be padded or trimmed
    // differently.
    if (again.sexText != record.sexText || again.nationName != record.nationName
        || (record.idNumber.size() == 18 && again.idNumber != record.idNumber))
        fail("text block round trip");
}

} // namespace fuzzcardreader
