// One table of the tag items that the module's products show: each item with the name other
// taggers give it, the property it answers in each platform (the DirectShow filter's
// IAMMediaContent, Media Foundation's metadata, Explorer's property store), and one rule for
// how its text becomes a value. Reading the texts is the library's (qape_tag_text).
#pragma once

#include <windows.h>
// windows.h first: the property key header builds on its types.
#include <wtypes.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quillfen/ape.h"

// How an item's text becomes a value.
enum class TagForm {
    Text,    // one text; the values of a list joined by "; "
    List,    // one text per value where the platform holds several, else joined as Text
    Number,  // the number its text starts with ("3" of "3/12"), when above 0
    Year,    // the first run of exactly four digits in its text ("2011" of "2011-09-27")
};

struct TagMapping {
    const char* item;      // the APE item's name, compared without case
    const char* fallback;  // the name other taggers give it, tried when there is no `item`
    TagForm form;
    const wchar_t* mediaContent;  // the IAMMediaContent property (its IDispatch name)
    const wchar_t* metadata;      // the Media Foundation metadata property
    const PROPERTYKEY* shell;     // the shell's property
};

// Every mapping, in the order a player lists them; a platform's name is null where the
// platform has no property for the item.
const std::vector<TagMapping>& TagMappings();

// The mapping whose IAMMediaContent property is `property` (compared without case), or null.
const TagMapping* TagMappingOfContent(const wchar_t* property);

// The name under which the tag of `decoder` holds the item of `mapping` as text (the item's
// own, else its fallback); null when it holds neither.
const char* TagItemName(qape_decoder* decoder, const TagMapping& mapping);

// The value of `mapping` as one text, as a platform that shows one string has it: a list's
// values joined by "; ", a number or a year in decimal digits. False (and empty) when the tag
// has no text for it, or no number in the text of a number or a year.
bool TagMappingText(qape_decoder* decoder, const TagMapping& mapping, std::wstring* text);

// The number of a Number or Year mapping by its rule; 0 when there is none.
ULONG TagMappingNumber(qape_decoder* decoder, const TagMapping& mapping);

// The values of a mapping's item, one text each (empty values skipped); none when the tag
// has no such text.
std::vector<std::wstring> TagMappingValues(qape_decoder* decoder, const TagMapping& mapping);
