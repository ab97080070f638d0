#pragma once
// What a test makes the service answer instead of its own result, and what
// the service was sent, for the test to read back. The decorators of
// FaultyService.h stand between the capture and the service and carry it out.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Ole.h"
#include "platform/Wmi.h"
#include "wbem/ProxyBlanket.h"

namespace zv::test {

// Class names here match in any case; an empty class name matches every class.
struct QueryFault {
    std::u16string className; // the class the query names
    HRESULT status = WBEM_E_FAILED;
    bool withEnumerator = false; // an enumerator over the class comes back too
};

struct EnumeratorFault {
    std::u16string className; // the class the query names
    ULONG after = 0;          // objects delivered before the failure
    HRESULT status = WBEM_E_FAILED;
};

struct PropertyFault {
    std::u16string className; // the object's own class
    ULONG after = 0;          // properties delivered (system ones included)
    HRESULT status = WBEM_E_FAILED;
};

struct ValueFault {
    std::u16string className; // the object's own class
    std::u16string property;
    std::shared_ptr<Variant> value; // copied into every answer
    std::optional<CIMTYPE> type;    // the CIM type reported instead, if set
};

struct ContextValue {
    std::u16string name;
    VARTYPE type = VT_EMPTY;
    std::u16string text;      // VT_BSTR
    std::int64_t integer = 0; // integer types and VT_BOOL
};

struct SetValueRecord {
    ContextValue value;
    HRESULT result = S_OK;
};

struct ConnectRecord {
    std::u16string path;
    bool user = false;
    bool password = false;
    bool locale = false;
    std::optional<std::u16string> authority;
    LONG flags = 0;
    bool context = false;
    std::vector<ContextValue> contextValues;
    HRESULT result = S_OK;
};

struct QueryRecord {
    std::u16string language;
    std::u16string query;
    LONG flags = 0;
    bool context = false;
    std::vector<ContextValue> contextValues;
    HRESULT result = S_OK;
    bool enumerator = false;
};

enum class ProxyKind { Namespace, Enumerator };

struct BlanketRecord {
    ProxyKind kind = ProxyKind::Namespace;
    std::u16string label; // connection path or query text
    std::size_t sequence = 0; // of the enumerator
    wbem::ProxyBlanket blanket;
};

struct FaultPlan {
    // CoInitialize does its work and then answers this, as it does for a
    // thread whose apartment was chosen before.
    std::optional<HRESULT> initialize;
    std::optional<HRESULT> initializeSecurity;
    std::optional<HRESULT> createContext;
    std::optional<HRESULT> createLocator;
    std::vector<std::pair<std::u16string, HRESULT>> setValue; // by value name
    // The first and the second ConnectServer; a non-negative status lets
    // the call run as usual.
    std::optional<HRESULT> connect[2];
    std::optional<HRESULT> proxyBlanket;
    std::vector<QueryFault> queries;
    std::vector<EnumeratorFault> enumerators;
    std::vector<PropertyFault> properties;
    std::vector<ValueFault> values;

    // Read back by the test.
    int connectCalls = 0;
    std::size_t enumeratorsHandedOut = 0;
    std::vector<SetValueRecord> setValues;
    std::vector<ConnectRecord> connections;
    std::vector<QueryRecord> queriesRun;
    std::vector<BlanketRecord> blankets;

    // The last blanket set on the namespace, or on the enumerator of the
    // n-th query that returned one (from 0).
    const wbem::ProxyBlanket* namespaceBlanket() const;
    const wbem::ProxyBlanket* enumeratorBlanket(std::size_t n) const;
};

// Makes a value of any variant type for ValueFault: takes ownership of what
// the VARIANT holds.
std::shared_ptr<Variant> rawValue(const VARIANT& value);

ContextValue describe(std::u16string_view name, const VARIANT& value);

} // namespace zv::test
