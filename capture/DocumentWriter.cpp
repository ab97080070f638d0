/*
 * Writes one property of an instance as XML, as an array, a reference or a plain value, depending
 * on its CIM type. The start tag goes through writeHead, which reuses the encoded bytes kept in
 * heads_ when the same name and type come again. Values are turned into text by the converter and
 * written at once.
 */
#include "capture/Tarnwick.h"
#include "convert/WbemConverter.h"
#include "driver/DumpConfig.h"
#include "log/CCommonLog.h"

namespace zv {

// The format is not part of the key in heads_. This works because the CIM type alone decides both
// the format and the type text, and a new caller must keep it so.
template <DocumentLiteral Format>
void Tarnwick::writeHead(platform::DocumentFile& file, std::u16string_view name, CIMTYPE cimType,
                         std::u16string_view type) {
    if (const std::string_view known = heads_.next(name, cimType); !known.empty()) {
        file.writeEncoded(known);
        return;
    }
    const platform::DocumentFile::Mark start = file.mark();
    // Chosen at compile time, since a format whose placeholders don't match its arguments does not
    // compile.
    if constexpr (DocumentFormat<Format>::kSlots == 2)
        writeText<Format>(file, name, type);
    else
        writeText<Format>(file, name);
    std::string_view written;
    // If the bytes can't be had back from the file, nothing is kept and the tag is formatted
    // afresh next time.
    if (file.writtenSince(start, written) && !written.empty())
        heads_.keep(name, cimType, written);
}

bool Tarnwick::writeProperty(WbemConverter& converter, platform::DocumentFile& file, const OLECHAR* name,
                             const VARIANT& value, CIMTYPE cimType, const DumpConfig& settings) {
    const std::u16string_view nameText = documentText(wideText(name));
    const bool present = value.vt != VT_EMPTY && value.vt != VT_NULL;
    // Decided before anything is written, so a skipped property leaves no open tag behind.
    if (!present && settings.IgnoreNull)
        return false;

    // Must come before the reference test, whose mask drops the array flag: an array of
    // references, 0x2066, would otherwise pass as the reference type 0x66.
    if ((cimType & CIM_FLAG_ARRAY) != 0) {
        writeHead<u"  <PROPERTY.ARRAY NAME=\"%ws\" TYPE=\"%s\">\n">(file, nameText, cimType,
                                                                  WbemConverter::cimTypeName(cimType));
        if (present) {
            writeText<u"   <VALUE.ARRAY>\n">(file);
            // A value that is no array, or whose bound cannot be read, gives an
            // empty list and marks the class as failed; a missing array is
            // simply empty.
            LONG upper = -1;
            const bool isArray = (value.vt & VT_ARRAY) != 0;
            // parray is read only once the type says the value is an array, as it shares its
            // memory with the other kinds of value.
            if (!isArray || (value.parray != nullptr &&
                             SafeArrayGetUBound(value.parray, SafeArrayGetDim(value.parray), &upper) < 0)) {
                upper = -1;
                converter.countConversionError();
                g_Log.SetOrigin(u"Tarnwick::writeProperty");
                g_Log.LogError(u"Conversion Error (array bound), type=%d", static_cast<int>(value.vt));
            }
            // Each text is written before the next is asked for, because it may lie in a buffer of
            // the converter that the next call clears. An upper bound of -1 writes none.
            for (LONG i = 0; i <= upper; ++i)
                writeText<u"     <VALUE>%ws</VALUE>\n">(
                    file, CharacterData{converter.arrayElementText(cimType, value, i)});
            writeText<u"   </VALUE.ARRAY>\n">(file);
        }
        writeText<u"  </PROPERTY.ARRAY>\n">(file);
    } else if ((cimType & 0xFFF) == CIM_REFERENCE) {
        writeHead<u"  <PROPERTY.REFERENCE NAME=\"%ws\">\n">(file, nameText, cimType, {});
        if (present)
            writeText<u"  <VALUE.REFERENCE><INSTANCEPATH>%ws</INSTANCEPATH></VALUE.REFERENCE></PROPERTY.REFERENCE>\n">(file, converter.convertValue(cimType, value));
        else
            writeText<u"  </PROPERTY.REFERENCE>\n">(file);
    } else {
        writeHead<u"  <PROPERTY NAME=\"%ws\" TYPE=\"%s\">\n">(file, nameText, cimType,
                                                            WbemConverter::cimTypeName(cimType));
        if (present)
            writeText<u"  <VALUE>%ws</VALUE></PROPERTY>\n">(file,
                                                          CharacterData{converter.valueText(cimType, value)});
        else
            writeText<u"  </PROPERTY>\n">(file);
    }
    // Also true for a null property written as an empty element, so dumpList counts it.
    return true;
}

} // namespace zv
