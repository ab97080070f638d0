#pragma once
// The classes the tests and benchmarks run the embedded service against.
//
//   Fixture_AllTypes   key Name; one property of every CIM type, scalar and
//                      array (S8 U8 S16 U16 S32 U32 S64 U64 R32 R64 Bool Str
//                      Dt Ref C16 Obj, and ArrS8 ... ArrObj), then Nothing,
//                      which is always null. Two instances: "full" with
//                      every value (kFull* below) and "nulls" with the key only.
//   Fixture_Base       keys Id (string), Sub (uint32); Label. One instance Id="b1".
//   Fixture_Derived    : Fixture_Base, adds Extra (sint32). One instance Id="d1".
//   Fixture_Leaf       : Fixture_Derived, adds Depth (uint8). One instance Id="l1".
//   Fixture_Empty      key Name; a provider with no instances.
//   Fixture_Unprovided key Name; no provider at all.
//   Fixture_Generated  key Id (uint32); Name, Payload (string), Value (sint64):
//                      the number of instances given to addFixtureClasses.
//   Fixture_LiveShaped key Handle; texts with markup characters and non-ASCII
//                      letters, a string and a uint16 array, a reference,
//                      numbers and a date: the shape of the live classes.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "wbem/Repository.h"

namespace zv::fixtures {

inline constexpr std::u16string_view kAllTypes = u"Fixture_AllTypes";
inline constexpr std::u16string_view kBase = u"Fixture_Base";
inline constexpr std::u16string_view kDerived = u"Fixture_Derived";
inline constexpr std::u16string_view kLeaf = u"Fixture_Leaf";
inline constexpr std::u16string_view kEmpty = u"Fixture_Empty";
inline constexpr std::u16string_view kUnprovided = u"Fixture_Unprovided";
inline constexpr std::u16string_view kGenerated = u"Fixture_Generated";
inline constexpr std::u16string_view kLiveShaped = u"Fixture_LiveShaped";

// The values of the "full" instance of Fixture_AllTypes.
inline constexpr std::int64_t kFullS8 = -5;
inline constexpr std::uint64_t kFullU8 = 255;
inline constexpr std::int64_t kFullS16 = -32768;
inline constexpr std::uint64_t kFullU16 = 65535;
inline constexpr std::int64_t kFullS32 = -2147483647 - 1;
inline constexpr std::uint64_t kFullU32 = 4294967295u;
inline constexpr std::int64_t kFullS64 = -9000000000;
inline constexpr std::uint64_t kFullU64 = 18446744073709551615u;
inline constexpr float kFullR32 = 1.5f;
inline constexpr double kFullR64 = 0.1;
inline constexpr std::u16string_view kFullStr = u"x < 3 & y > 2 \"q\"";
inline constexpr std::u16string_view kFullDt = u"20240229235959.123456+060";
// Given relative; the service sends it as a full path.
inline constexpr std::u16string_view kFullRef = u"Fixture_Base.Id=\"b1\",Sub=\"7\"";
inline constexpr char16_t kFullC16 = u'&';

// A provider over a fixed list of instances.
std::unique_ptr<wbem::Provider> listProvider(std::vector<wbem::Instance> instances);

// A provider of `count` instances of Fixture_Generated, each made when asked for.
// `produced` (if given) counts the instances made.
std::unique_ptr<wbem::Provider> generatorProvider(std::size_t count, std::size_t* produced = nullptr);

// Adds every fixture class with its provider. False if the repository refused one.
bool addFixtureClasses(wbem::Repository& repository, std::size_t generated = 3, std::size_t* produced = nullptr,
                       std::size_t liveShaped = 2);

} // namespace zv::fixtures
