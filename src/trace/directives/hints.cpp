/*
 * Runs d6502's data file reader and copies what it leaves in the global record arrays into a hints
 * value, turning the reader's messages into notes.
 */
#include "trace/directives/hints.h"

#include <cstring>
#include <string_view>

#include "d6502/datafile.h"
#include "d6502/records.h"

namespace d6502 {

namespace {
// Called by the reader for each message; notes must be the address of a vector of hintnote, as
// readhints passes it.
void intonotes(void* notes, const readermessage& m) {
    const readerform& form = readerforms[m.kind];
    std::string text;
    if (form.quoted) text.append("`").append(m.subject).append("': ");
    text += form.reason;
    if (m.kind == readduplicate) text.append(": ").append(m.subject);
    static_cast<std::vector<hintnote>*>(notes)->push_back({m.line, text + "; not used"});
}
}  // namespace

bool readhints(const std::string& path, hints& into, std::vector<hintnote>& notes, std::string& failure,
               const std::string* text) {
    if (!mallocarrays()) {
        failure = "cannot get memory for the tables";
        return false;
    }
    std::int16_t org = -1, numlab = 0, numdata = 0, numcomm = 0, numcommline = 0;
    // An empty text still counts as given: the null pointer, not the length, selects the file.
    std::string_view view = text ? std::string_view(*text) : std::string_view();
    const readresult r = readdatafile(path.c_str(), org, numlab, numdata, numcomm, numcommline, intonotes, &notes,
                                      text ? &view : nullptr);
    // The reader's 16-bit value is signed, so $C000 arrives as -16384 and the cast restores 49152.
    into.org = org == -1 ? -1 : static_cast<std::uint16_t>(org);
    // Copied before resetrecords, and before the status check, so a failed read resets too.
    into.labels.assign(labarray, labarray + numlab);
    into.regions.assign(dataarray, dataarray + numdata);
    into.comments.assign(commarray, commarray + numcomm);
    into.commentlines.assign(commlinearray, commlinearray + numcommline);
    resetrecords();
    if (r.status != readok) {
        failure = r.error ? std::strerror(r.error) : "cannot be read";
        return false;
    }
    return true;
}

}  // namespace d6502
