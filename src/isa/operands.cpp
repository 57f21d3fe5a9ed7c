#include <algorithm>
#include <cstring>

#include "d6502/isa.h"
#include "d6502/line.h"

namespace d6502 {

std::int16_t labindex[65536];

char labtemp[42];

void indexlabels() {
    if (numlab == 0) return;
    std::fill(std::begin(labindex), std::end(labindex), std::int16_t{-1});
    for (std::int16_t i = numlab; i-- > 0;) labindex[labarray[i].lab] = i;
}

std::string_view labeltext(std::int16_t index, bool lab2) {
    const char* name = labarray[index].label;
    std::size_t len = strnlen(name, sizeof labarray->label - 1);
    std::memcpy(labtemp, name, len);
    if (lab2) {
        labtemp[len++] = ':';
        labtemp[len++] = '\n';
    }
    labtemp[len] = '\0';
    return {labtemp, len};
}

}  // namespace d6502
