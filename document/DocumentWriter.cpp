/*
 * Emits the document front to back in the order of the calls: beginDocument, then beginInstance,
 * writeProperty and endInstance for each instance, then endDocument. No tree is built and the
 * order is not checked, so the elements nest properly only when the caller keeps to it. Value
 * texts come from the converter that is passed in and are escaped on their way into the stream.
 * These methods report no write failure; it is held back until close().
 */
#include "document/DocumentWriter.h"

#include "convert/WbemConverter.h"
#include "log/CCommonLog.h"

namespace zv {

// Leaves CIM, DECLARATION and DECLGROUP open; endDocument closes them in reverse order.
void DocumentWriter::beginDocument(std::u16string_view fileName) {
    writeText<u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              u"<!-- ZvTarnwick.exe - Zv Tarnwick utility -->\n"
              u"<!-- Copyright (c) 2026 The ZvTarnwick developers. All rights reserved. -->\n"
              u"<!-- Filename: %ws -->\n"
              u"<!DOCTYPE CIM SYSTEM \"CIM_DTD_V22.dtd\">\n"
              u"<CIM CIMVERSION=\"2.2\" DTDVERSION=\"2.2\">\n"
              u" <DECLARATION>\n"
              u"  <DECLGROUP>\n">(fileName);
}

void DocumentWriter::beginInstance(const char16_t* className) {
    writeText<u"   <VALUE.OBJECT>\n <INSTANCE CLASSNAME=\"%ws\">\n">(className);
    // Sets the head lookup back for the new instance, so that writeHead can match its properties
    // against those of the one before.
    heads_.restart();
}

void DocumentWriter::endInstance() {
    writeText<u" </INSTANCE>\n </VALUE.OBJECT>\n">();
}

void DocumentWriter::endDocument() {
    writeText<u"  </DECLGROUP>\n </DECLARATION>\n</CIM>\n">();
}

// A known head is copied as ready bytes; otherwise it is formatted once and handed to heads_ for
// later. Name and cimType are enough as the key, because the callers derive both Format and the
// type text from cimType.
template <FixedText Format>
void DocumentWriter::writeHead(std::u16string_view name, CIMTYPE cimType, std::u16string_view type) {
    if (const std::string_view known = heads_.next(name, cimType); !known.empty()) {
        stream_.writeEncoded(known);
        return;
    }
    const DocumentStream::Mark start = stream_.mark();
    // PROPERTY.REFERENCE has no TYPE attribute, so its format has one slot and type goes unused.
    if constexpr (DocumentFormat<Format>::kSlots == 2)
        writeText<Format>(name, type);
    else
        writeText<Format>(name);
    std::string_view written;
    // If the buffer was handed on while the head was being written, its bytes can't be read back.
    // The head is then not kept, which costs only another formatting later. The view is empty when
    // the stream is not open.
    if (stream_.writtenSince(start, written) && !written.empty())
        heads_.keep(name, cimType, written);
}

bool DocumentWriter::writeProperty(WbemConverter& converter, const char16_t* name, const VARIANT& value,
                                   CIMTYPE cimType, bool ignoreNull) {
    const std::u16string_view nameText = documentText(name);
    // A null left out here returns before writeHead, so it neither writes markup nor touches the
    // head lookup.
    const bool present = value.vt != VT_EMPTY && value.vt != VT_NULL;
    if (!present && ignoreNull)
        return false;

    // The array flag is tested first, so an array of references is written as PROPERTY.ARRAY, not
    // as PROPERTY.REFERENCE.
    if ((cimType & CIM_FLAG_ARRAY) != 0) {
        writeHead<u"  <PROPERTY.ARRAY NAME=\"%ws\" TYPE=\"%s\">\n">(nameText, cimType,
                                                                  WbemConverter::cimTypeName(cimType));
        if (present) {
            writeText<u"   <VALUE.ARRAY>\n">();
            // A value that is no array, or whose bound cannot be read, gives an
            // empty list and marks the class as failed; a missing array is
            // simply empty.
            LONG upper = -1;
            const bool isArray = (value.vt & VT_ARRAY) != 0;
            // The order matters: parray is read only once VT_ARRAY is known to be set, and a null
            // parray skips the bound call and leaves upper at -1 without an error.
            if (!isArray || (value.parray != nullptr &&
                             SafeArrayGetUBound(value.parray, SafeArrayGetDim(value.parray), &upper) < 0)) {
                upper = -1;
                converter.countConversionError();
                // The origin the log has always named for this failure.
                g_Log.SetOrigin(u"Tarnwick::writeProperty");
                g_Log.LogError(u"Conversion Error (array bound), type=%d", static_cast<int>(value.vt));
            }
            // The bound is inclusive: an upper of 2 writes elements 0, 1 and 2, while -1 writes
            // none.
            for (LONG i = 0; i <= upper; ++i)
                writeText<u"     <VALUE>%ws</VALUE>\n">(CharacterData{converter.arrayElementText(cimType, value, i)});
            writeText<u"   </VALUE.ARRAY>\n">();
        }
        writeText<u"  </PROPERTY.ARRAY>\n">();
    } else if ((cimType & 0xFFF) == CIM_REFERENCE) {
        writeHead<u"  <PROPERTY.REFERENCE NAME=\"%ws\">\n">(nameText, cimType, {});
        if (present) {
            writeText<u"  <VALUE.REFERENCE><INSTANCEPATH>">();
            // An unreadable reference leaves INSTANCEPATH empty, but the tags around it are still
            // closed.
            if (const ReferencePath* path = converter.referencePath(value))
                writeReferencePath(*path);
            writeText<u"</INSTANCEPATH></VALUE.REFERENCE></PROPERTY.REFERENCE>\n">();
        } else {
            writeText<u"  </PROPERTY.REFERENCE>\n">();
        }
    } else {
        writeHead<u"  <PROPERTY NAME=\"%ws\" TYPE=\"%s\">\n">(nameText, cimType, WbemConverter::cimTypeName(cimType));
        if (present)
            writeText<u"  <VALUE>%ws</VALUE></PROPERTY>\n">(CharacterData{converter.valueText(cimType, value)});
        else
            writeText<u"  </PROPERTY>\n">();
    }
    return true;
}

void DocumentWriter::writeReferencePath(const ReferencePath& path) {
    // The names are checked to need no escaping (see ReferencePath).
    writeText<u"<NAMESPACEPATH><HOST>%ws</HOST><LOCALNAMESPACEPATH><NAMESPACE NAME=\"%ws\"/></LOCALNAMESPACEPATH>"
              u"</NAMESPACEPATH><INSTANCENAME CLASSNAME=\"%ws\">">(path.host, path.nameSpace, path.className);
    // Key values can hold markup characters and so are escaped, unlike the names.
    for (const ReferencePath::Key& key : path.keys)
        writeText<u"<KEYBINDING NAME=\"%ws\"><KEYVALUE VALUETYPE=\"string\">%ws</KEYVALUE></KEYBINDING>">(
            key.name, CharacterData{key.value});
    writeText<u"</INSTANCENAME>">();
}

} // namespace zv
