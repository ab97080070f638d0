#pragma once
// The name of a document file: "ZvTarnwick-yyyymmdd-hhmmss.xml", the
// host's local time when the run began, to the second. A suffix after the
// time tells the files of one second apart: "-2", "-3", ... for the later
// runs to the default target, a random part for the temporary file.

#include <string>
#include <string_view>

#include "platform/System.h"

namespace zv::document {

inline constexpr std::u16string_view kDocumentNamePrefix = u"ZvTarnwick-";
inline constexpr std::u16string_view kDocumentNameExtension = u".xml";

struct DocumentName {
    platform::LocalTime time; // to the second: milliseconds are 0
    std::u16string suffix;    // without its '-'; empty for none
};

// "yyyymmdd-hhmmss".
std::u16string documentTimeStamp(const platform::LocalTime& time);

// "ZvTarnwick-yyyymmdd-hhmmss.xml"; "ZvTarnwick-yyyymmdd-hhmmss-<suffix>.xml"
// with a suffix.
std::u16string documentFileName(const platform::LocalTime& time, std::u16string_view suffix = {});

// The name of the n-th run of one second to the same target: the name
// itself for 1, "-<n>" before its ".xml" after. `name` may be a path.
std::u16string numberedDocumentName(std::u16string_view name, int n);

// A file name (no folder) of the form above, with the date and time it
// names in range and a suffix, if any, of digits and lower-case letters;
// false for anything else, leaving `name` as it was.
bool parseDocumentFileName(std::u16string_view fileName, DocumentName& name);

} // namespace zv::document
