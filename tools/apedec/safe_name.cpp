// Safe file names from texts: the characters and names that some file system refuses, and
// the length that all of them take. Which texts become names is the callers' business.
#include "tools/apedec/safe_name.h"

#include <cstdio>
#include <cstring>

namespace apedec {
namespace {

bool IsReservedCharacter(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("<>:\"/\\|?*", c) != nullptr;
}

void TrimEnd(std::string* text) {
    while (!text->empty() && (text->back() == ' ' || text->back() == '.')) text->pop_back();
}

// Cuts `text` to at most `bytes`, never inside a UTF-8 sequence.
void CutTo(std::string* text, std::size_t bytes) {
    if (text->size() <= bytes)
        return;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
    text->resize(end);
}

}  // namespace

std::string SafeNamePart(const std::string& text, std::size_t maxBytes) {
    std::string name;
    name.reserve(text.size());
    for (char c : text)
        name.push_back(IsReservedCharacter(static_cast<unsigned char>(c)) ? '_' : c);
    std::size_t start = 0;
    while (start < name.size() && name[start] == ' ') ++start;
    name.erase(0, start);
    CutTo(&name, maxBytes);
    TrimEnd(&name);
    return name;
}

std::string TrackFileName(int number, const std::string& title, const std::string& extension) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d", number);
    const std::size_t room = kMaxNameBytes - extension.size() - std::strlen(prefix) - 3;
    const std::string part = SafeNamePart(title, room);
    return std::string(prefix) + (part.empty() ? "" : " - " + part) + extension;
}

}  // namespace apedec
