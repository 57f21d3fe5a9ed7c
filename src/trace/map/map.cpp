#include "trace/map/map.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>

#include "trace/names/names.h"

namespace d6502 {
namespace {

struct classinfo {
    const char* name;    // the cell's class attribute
    const char* what;    // the words in its title and in the legend
    const char* colour;
    const char* said;    // the words of the messages: "the data file has it as code"
};

// Indexed by byteclass. CIE L* of the colours: header 11, code 34, data 58, ascii 79, outside 96,
// at least 17 apart, so that grey print keeps the classes apart as well as the hues do.
constexpr classinfo classinfos[] = {
    {"outside", "outside the image", "#f4f4f4", "outside"},
    {"code", "code", "#1f4e9c", "code"},
    {"data", "data", "#c97628", "data"},
    {"ascii", "ASCII text", "#98d468", "ASCII"},
    {"header", ".prg header", "#241640", "the load address"},
};
constexpr std::size_t numclasses = std::size(classinfos);
static_assert(numclasses == static_cast<std::size_t>(byteclass::header) + 1);

// Pixels. A byte is one cell of cellw by cellh; a page is one row, 256 cells wide.
constexpr int margin = 8, addrw = 40, cellw = 4, cellh = 12, rowh = 15, pagegap = 8, gridtop = 76;
constexpr int gridleft = margin + addrw;
constexpr int namecharw = 6;     // advance of the 10px monospace font, rounded up
constexpr double titlecharw = 7.3;  // the same at 12px
// A run this long gets a cell and a title of its own; the shorter runs of a class share one cell per
// row, so that a picture of alternating bytes stays well under 2 MB.
constexpr int longrun = 8;
constexpr std::size_t maxnames = 500;

std::string num(int value) { return std::to_string(value); }

// The length of a valid UTF-8 sequence that starts text at i, or 0; XML's noncharacters FFFE and FFFF
// count as invalid.
std::size_t utf8length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    std::size_t length = 0;
    unsigned code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    constexpr unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

// The text as XML may hold it, not yet escaped.
std::string xmlclean(std::string_view text) {
    std::string clean;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') clean += text[i];
            ++i;
        } else if (const std::size_t length = utf8length(text, i); length > 0) {
            clean.append(text.substr(i, length));
            i += length;
        } else {
            clean += '?';
            ++i;
        }
    }
    return clean;
}

// Characters of clean UTF-8 text: every byte but the continuation bytes.
int textlength(std::string_view clean) {
    return static_cast<int>(std::count_if(clean.begin(), clean.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string escapeclean(std::string_view clean) {
    std::string out;
    for (const char c : clean) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string range(unsigned first, unsigned last) {
    return first == last ? hex4(first) : hex4(first) + "-" + hex4(last);
}

// The shorter runs of one class in one row, gathered into one cell.
struct sharedcell {
    std::string d, addresses;
    int bytes = 0, penx = 0;
};

void addcell(std::string& svg, byteclass cls, int bytes, const std::string& d, const std::string& addresses) {
    const classinfo& info = classinfos[static_cast<std::size_t>(cls)];
    svg += "<path class=\"";
    svg += info.name;
    svg += "\" data-bytes=\"" + num(bytes) + "\" d=\"" + d + "\"><title>" + addresses + " " + info.what +
           "</title></path>\n";
}

void addrow(std::string& svg, const std::vector<byteclass>& classes, unsigned page, int y) {
    svg += "<text x=\"" + num(gridleft - 4) + "\" y=\"" + num(y + 10) + "\" text-anchor=\"end\">" +
           hex4(page << 8) + "</text>\n";
    const std::string pen = " " + num(y + cellh / 2);
    std::array<sharedcell, numclasses> shared;
    for (unsigned start = 0; start < 256;) {
        const byteclass cls = classes[page << 8 | start];
        unsigned end = start + 1;
        while (end < 256 && classes[page << 8 | end] == cls) ++end;
        const int x = gridleft + static_cast<int>(start) * cellw;
        const int width = static_cast<int>(end - start) * cellw;
        const std::string addresses = range(page << 8 | start, page << 8 | (end - 1));
        if (end - start >= longrun) {
            addcell(svg, cls, static_cast<int>(end - start), "M" + num(x) + pen + "h" + num(width), addresses);
        } else {
            sharedcell& cell = shared[static_cast<std::size_t>(cls)];
            // Relative moves keep a row of one-byte runs short.
            cell.d += cell.bytes == 0 ? "M" + num(x) + pen : "m" + num(x - cell.penx) + " 0";
            cell.d += "h" + num(width);
            cell.addresses += (cell.bytes == 0 ? "" : " ") + addresses;
            cell.bytes += static_cast<int>(end - start);
            cell.penx = x + width;
        }
        start = end;
    }
    for (std::size_t k = 0; k < numclasses; ++k)
        if (shared[k].bytes > 0) addcell(svg, static_cast<byteclass>(k), shared[k].bytes, shared[k].d, shared[k].addresses);
}

// The top of each page's row, or -1 for a page without a byte of the image; a skipped stretch of
// pages leaves a gap, so that the rows on either side do not read as neighbours. bottom: below the last.
std::array<int, 256> rowsof(const std::vector<byteclass>& classes, int& bottom) {
    std::array<int, 256> rowy;
    rowy.fill(-1);
    int y = gridtop;
    for (unsigned page = 0, last = 256; page < 256; ++page) {
        bool shown = false;
        for (unsigned k = 0; k < 256 && !shown; ++k) shown = classes[page << 8 | k] != byteclass::outside;
        if (!shown) continue;
        if (last != 256 && page != last + 1) y += pagegap;
        rowy[page] = y;
        y += rowh;
        last = page;
    }
    bottom = y;
    return rowy;
}

// The document's start: its size, the title, the style of each class.
std::string heading(int width, int height, const std::string& title) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\" font-family=\"monospace\" font-size=\"11\">\n";
    svg += "<title>" + escapeclean(title.empty() ? "map" : title) + "</title>\n<style>\n";
    svg += ".cells path{fill:none;stroke-width:" + num(cellh) + "px;shape-rendering:crispEdges}\n";
    for (const classinfo& info : classinfos) svg += std::string(".") + info.name + "{stroke:" + info.colour + "}\n";
    svg += ".entry,.routine,.key{stroke:#fff;stroke-width:0.8px;fill:#000}\n"
           ".frame{fill:none;stroke:#aaa;stroke-width:0.5px}\n"
           ".entry,.routine,.name,.frame{pointer-events:none}\n"
           ".name{font-size:10px;paint-order:stroke;stroke:#fff;stroke-width:3px;stroke-linejoin:round}\n"
           "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg += "<text x=\"" + num(margin) + "\" y=\"20\" font-size=\"12\">" + escapeclean(title) + "</text>\n";
    return svg;
}

// The legend: a swatch per class, then the two markers.
std::string legend() {
    std::string svg;
    int x = margin;
    const auto keytext = [&](const char* words) {
        svg += std::string("<text x=\"") + num(x + 16) + "\" y=\"42\">" + words + "</text>\n";
        x += 16 + textlength(words) * 7 + 14;
    };
    for (const classinfo& info : classinfos) {
        svg += "<rect x=\"" + num(x) + "\" y=\"32\" width=\"12\" height=\"12\" fill=\"" + info.colour +
               "\" stroke=\"#888\" stroke-width=\"0.5\"/>\n";
        keytext(info.what);
    }
    svg += "<path class=\"key\" d=\"M" + num(x) + " 32h6l-6 6z\"/>\n";
    keytext("entry point");
    svg += "<path class=\"key\" d=\"M" + num(x) + " 32h2v12h-2z\"/>\n";
    keytext("routine start");
    return svg;
}

// The column heads and a row of cells for each page shown, with a frame around each row that shows
// where it ends against the white of the page, even where its bytes are outside the image.
std::string grid(const std::vector<byteclass>& classes, const std::array<int, 256>& rowy) {
    std::string svg = "<g font-size=\"9\" fill=\"#555\">\n";
    for (unsigned k = 0; k < 256; k += 16)
        svg += "<text x=\"" + num(gridleft + static_cast<int>(k) * cellw) + "\" y=\"" + num(gridtop - 4) + "\">" +
               hex4(k).substr(2) + "</text>\n";
    svg += "</g>\n<g class=\"cells\">\n";
    std::string frames;
    for (unsigned page = 0; page < 256; ++page) {
        if (rowy[page] < 0) continue;
        addrow(svg, classes, page, rowy[page]);
        frames += "M" + num(gridleft) + " " + num(rowy[page]) + "h" + num(256 * cellw) + "v" + num(cellh) + "h-" +
                  num(256 * cellw) + "z";
    }
    return svg + "</g>\n<path class=\"frame\" d=\"" + frames + "\"/>\n";
}

// Names, the largest regions first, each at the start of the first of its row spans that holds it
// without covering a name already written.
std::string names(const std::vector<mapregion>& regions, const std::array<int, 256>& rowy) {
    std::string svg;
    std::vector<std::size_t> order(regions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return regions[a].size > regions[b].size; });
    std::vector<bool> named(65536);
    std::size_t numnames = 0;
    for (const std::size_t k : order) {
        if (numnames == maxnames) break;
        const mapregion& region = regions[k];
        const std::string name = xmlclean(region.name);
        if (name.empty()) continue;
        const unsigned need = static_cast<unsigned>((textlength(name) * namecharw + 4 + cellw - 1) / cellw);
        unsigned address = region.start;
        for (std::uint32_t left = std::min<std::uint32_t>(region.size, 65536); left > 0;) {
            const unsigned span = std::min<unsigned>(left, 256 - (address & 0xFF));
            const int top = rowy[address >> 8];
            if (top >= 0 && span >= need &&
                std::none_of(named.begin() + address, named.begin() + address + need, [](bool b) { return b; })) {
                std::fill(named.begin() + address, named.begin() + address + need, true);
                svg += "<text class=\"name\" x=\"" + num(gridleft + static_cast<int>(address & 0xFF) * cellw + 4) +
                       "\" y=\"" + num(top + 10) + "\">" + escapeclean(name) + "</text>\n";
                ++numnames;
                break;
            }
            left -= span;
            address = (address + span) & 0xFFFF;
        }
    }
    return svg;
}

// The markers of one kind, one path of them; each mark moves relative to the one before.
std::string markers(const char* cls, const std::vector<std::uint16_t>& addresses, const char* shape, const std::array<int, 256>& rowy) {
    std::vector<bool> marked(65536);
    std::string d;
    int count = 0, lastx = 0, lasty = 0;
    for (const std::uint16_t address : addresses) {
        const int top = rowy[address >> 8];
        if (top < 0 || marked[address]) continue;
        marked[address] = true;
        const int mx = gridleft + (address & 0xFF) * cellw;
        d += count == 0 ? "M" + num(mx) + " " + num(top) : "m" + num(mx - lastx) + " " + num(top - lasty);
        d += shape;
        lastx = mx, lasty = top;
        ++count;
    }
    return std::string("<path class=\"") + cls + "\" data-count=\"" + num(count) + "\" d=\"" + d + "\"/>\n";
}

}  // namespace

std::string xmlescape(std::string_view text) { return escapeclean(xmlclean(text)); }

std::string writemap(const mapinput& in) {
    std::vector<byteclass> classes(in.classes.begin(), in.classes.begin() + std::min<std::size_t>(in.classes.size(), 65536));
    classes.resize(65536, byteclass::outside);
    int bottom = 0;
    const std::array<int, 256> rowy = rowsof(classes, bottom);
    const std::string title = xmlclean(in.title);
    const int width = std::max(gridleft + 256 * cellw + margin, 2 * margin + static_cast<int>(textlength(title) * titlecharw));
    return heading(width, bottom + margin, title) + legend() + grid(classes, rowy) + names(in.regions, rowy) +
           markers("routine", in.routines, "h2v12h-2z", rowy) + markers("entry", in.entries, "h6l-6 6z", rowy) + "</svg>\n";
}

const char* classword(byteclass c) { return classinfos[static_cast<std::size_t>(c)].said; }

}  // namespace d6502
