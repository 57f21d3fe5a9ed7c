#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "d6502/records.h"

namespace d6502 {

sharedstate shared;
lastruct* labarray = nullptr;
dastruct* dataarray = nullptr;
castruct* commarray = nullptr;
castruct* commlinearray = nullptr;

void* (*tableallocator)(std::size_t) = std::malloc;

bool mallocarrays() {
    if ((labarray = static_cast<lastruct*>(tableallocator(tablesize * sizeof(lastruct)))) &&
        (dataarray = static_cast<dastruct*>(tableallocator(tablesize * sizeof(dastruct)))) &&
        (commarray = static_cast<castruct*>(tableallocator(tablesize * sizeof(castruct)))) &&
        (commlinearray = static_cast<castruct*>(tableallocator(tablesize * sizeof(castruct))))) {
        return true;
    }
    freearrays();
    return false;
}

void freearrays() {
    std::free(labarray);
    std::free(dataarray);
    std::free(commarray);
    std::free(commlinearray);
    labarray = nullptr;
    dataarray = nullptr;
    commarray = nullptr;
    commlinearray = nullptr;
}

void resetrecords() {
    freearrays();
    shared = sharedstate{};
}

void putlabel(std::int16_t& num, std::uint16_t lab, std::string_view name) {
    lastruct& e = labarray[num];
    e.lab = lab;
    const std::size_t n = std::min(name.size(), sizeof e.label - 1);
    std::memcpy(e.label, name.data(), n);
    e.label[n] = '\0';
    ++num;
}

}  // namespace d6502
