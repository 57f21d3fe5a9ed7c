/*
 * Runs d6502's data file reader and copies what it leaves in global tables into a hints value. The
 * tables, the two output streams and the shared state are all global, so a call borrows them and
 * puts them back before it returns, whether or not the read succeeded.
 */
#include "trace/hints.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "d6502/datafile.h"
#include "d6502/listing.h"

namespace d6502 {

bool readhints(const std::string& path, hints& into, std::string& messages, const std::string* text) {
    const std::string prefix = "d6502trace: " + path + ": ";
    if (!mallocarrays()) {
        messages += prefix + "cannot get memory for the tables\n";
        return false;
    }
    // The reader prints to the listing's streams; collect what it says instead.
    std::string said, failed;
    stdoutstream.text = &said;
    stderrstream.text = &failed;
    std::int16_t org = -1, numlab = 0, numdata = 0, numcomm = 0, numcommline = 0;
    std::string_view view = text ? std::string_view(*text) : std::string_view();
    // Cleared so that an older error isn't reported as this read's reason; saved right after the
    // call, before the flushes can change it.
    errno = 0;
    bool ok = readdatafile(path.c_str(), org, numlab, numdata, numcomm, numcommline, text ? &view : nullptr);
    int error = errno;
    flushstream(stdoutstream);
    flushstream(stderrstream);
    // The strings are locals, so the streams must let go of them before this function returns.
    stdoutstream.text = stderrstream.text = nullptr;
    into.org = org == -1 ? -1 : static_cast<std::uint16_t>(org);
    // Copied out before freearrays() releases the tables; a count of 0 leaves an empty vector.
    into.labels.assign(labarray, labarray + numlab);
    into.regions.assign(dataarray, dataarray + numdata);
    into.comments.assign(commarray, commarray + numcomm);
    into.commentlines.assign(commlinearray, commlinearray + numcommline);
    freearrays();
    shared = sharedstate{};
    resetlisting();
    if (!ok) {
        messages += prefix + (error ? std::strerror(error) : "cannot be read") + "\n";
        return false;
    }
    // Each message of the reader ends in a newline; a quoted line spans two and a blank line.
    std::size_t pos = 0;
    while (pos < said.size()) {
        std::size_t end = said.find('\n', pos);
        if (end == std::string::npos) end = said.size();
        // Empty lines are dropped: "a\n\nb\n" adds two prefixed lines.
        if (end > pos) messages += prefix + said.substr(pos, end - pos) + "\n";
        pos = end + 1;
    }
    return true;
}

}  // namespace d6502
