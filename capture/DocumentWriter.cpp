#include "capture/Tarnwick.h"
#include "convert/WbemConverter.h"
#include "driver/DumpConfig.h"
#include "log/CCommonLog.h"

namespace zv {

bool Tarnwick::writePieces(platform::DocumentFile& file, std::u16string_view format, const std::u16string_view* texts) {
    for (std::size_t at = format.find(u'%'); at != std::u16string_view::npos; at = format.find(u'%', at + 1)) {
        const std::u16string_view rest = format.substr(at + 1);
        if (rest.substr(0, 2) == u"ws" || rest.substr(0, 1) == u"s")
            continue;
        if (rest.substr(0, 1) != u"%")
            return false;
        ++at;
    }
    std::size_t from = 0;
    for (std::size_t at = format.find(u'%'); at != std::u16string_view::npos; at = format.find(u'%', from)) {
        file.write(format.substr(from, at - from));
        const char16_t next = format[at + 1];
        if (next == u'%') {
            file.write(u"%");
            from = at + 2;
        } else {
            file.write(*texts++);
            from = at + (next == u'w' ? 3 : 2);
        }
    }
    file.write(format.substr(from));
    return true;
}

bool Tarnwick::writeProperty(WbemConverter& converter, platform::DocumentFile& file, const OLECHAR* name,
                             const VARIANT& value, CIMTYPE cimType, const DumpConfig& settings) {
    const bool present = value.vt != VT_EMPTY && value.vt != VT_NULL;
    if (!present && settings.IgnoreNull)
        return false;

    if ((cimType & CIM_FLAG_ARRAY) != 0) {
        writeText(file, u"  <PROPERTY.ARRAY NAME=\"%ws\" TYPE=\"%s\">\n", name, WbemConverter::cimTypeName(cimType));
        if (present) {
            writeText(file, u"   <VALUE.ARRAY>\n");
            // A value that is no array, or whose bound cannot be read, gives an
            // empty list and marks the class as failed; a missing array is
            // simply empty.
            LONG upper = -1;
            const bool isArray = (value.vt & VT_ARRAY) != 0;
            if (!isArray || (value.parray != nullptr &&
                             SafeArrayGetUBound(value.parray, SafeArrayGetDim(value.parray), &upper) < 0)) {
                upper = -1;
                converter.countConversionError();
                g_Log.SetOrigin(u"Tarnwick::writeProperty");
                g_Log.LogError(u"Conversion Error (array bound), type=%d", static_cast<int>(value.vt));
            }
            for (LONG i = 0; i <= upper; ++i)
                writeText(file, u"     <VALUE>%ws</VALUE>\n", converter.convertArrayElement(cimType, value, i));
            writeText(file, u"   </VALUE.ARRAY>\n");
        }
        writeText(file, u"  </PROPERTY.ARRAY>\n");
    } else if ((cimType & 0xFFF) == CIM_REFERENCE) {
        writeText(file, u"  <PROPERTY.REFERENCE NAME=\"%ws\">\n", name);
        if (present)
            writeText(file,
                      u"  <VALUE.REFERENCE><INSTANCEPATH>%ws</INSTANCEPATH></VALUE.REFERENCE></PROPERTY.REFERENCE>\n",
                      converter.convertValue(cimType, value));
        else
            writeText(file, u"  </PROPERTY.REFERENCE>\n");
    } else {
        writeText(file, u"  <PROPERTY NAME=\"%ws\" TYPE=\"%s\">\n", name, WbemConverter::cimTypeName(cimType));
        if (present)
            writeText(file, u"  <VALUE>%ws</VALUE></PROPERTY>\n", converter.convertValue(cimType, value));
        else
            writeText(file, u"  </PROPERTY>\n");
    }
    return true;
}

} // namespace zv
