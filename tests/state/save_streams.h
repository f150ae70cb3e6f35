/*
 * Supplies save streams as bytes, some decoded from Base64 fixture files and the rest put together
 * record by record with nrbf::Writer, and pairs each of the hand-made ones with the outcome its
 * reading must have. Small helpers declare members and write lists and arrays; DataStream wraps
 * them in a header, a library and a root class; CraftedCases turns the results into table rows.
 * The write-back checks stand apart from the table and take any record or stream. The Writer puts
 * down what it is told in call order, so a callback has to give the member values in declaration
 * order, and after them the objects they refer to.
 */
#pragma once

// Save streams for the tests: the fixtures written by the other platform, and
// small hand-made streams, each with what reading it must give. Shared by the
// state tests and the sanitizer program, so both run the same hostile table.

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "record/data.h"
#include "record/nrbf_writer.h"
#include "record/serializer.h"

#ifndef QB_FIXTURES_DIR
#error "QB_FIXTURES_DIR must name tests/fixtures"
#endif

namespace qb::test {

// A name added here needs both a .b64 and a .json file in the saves folder, because the save tool
// test loops over this list and reads the two for each name.
inline const std::vector<std::string>& FixtureNames() {
    static const std::vector<std::string> names{"new_record", "midgame", "old_layout"};
    return names;
}

// Binary mode keeps line ends as they are on disk, so results can be compared byte for byte. A
// file that cannot be opened gives "", the same as an empty file.
inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The extension carries its own dot, as in ".b64".
inline std::string FixturePath(const std::string& name, const std::string& extension) {
    return std::string(QB_FIXTURES_DIR) + "/saves/" + name + extension;
}

inline std::string FixtureText(const std::string& name) { return ReadTextFile(FixturePath(name, ".b64")); }

// Cuts line ends and blanks from the end of the text before decoding; blanks at the front are left
// for the decoder to judge.
inline Bytes FixtureBytes(const std::string& name) {
    std::string text = FixtureText(name);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    auto bytes = Base64Decode(text);
    // A fixture that is missing or not Base64 does not stop the caller here: it shows up as a
    // result that differs from what was expected.
    return bytes ? *bytes : Bytes{};
}

// ----- hand-made streams -----

using nrbf::BinaryArrayType;
using nrbf::BinaryType;
using nrbf::MemberDecl;
using nrbf::Prim;
using nrbf::Writer;

// These six helpers declare a member's name and type and write no value. The callback must then
// write a matching one: bare bytes such as F64 or I32 for a primitive, a record for a text,
// object, array or class.
inline MemberDecl Dbl(const std::string& n) { return {n, nrbf::PrimitiveMember(Prim::Double)}; }
inline MemberDecl I32(const std::string& n) { return {n, nrbf::PrimitiveMember(Prim::Int32)}; }
inline MemberDecl Str(const std::string& n) { return {n, nrbf::StringMember()}; }
inline MemberDecl Obj(const std::string& n) { return {n, nrbf::ObjectMember()}; }
inline MemberDecl IntArr(const std::string& n) { return {n, nrbf::PrimitiveArrayMember(Prim::Int32)}; }
// A system class member carries its class name in the declaration, so the name is needed here as
// well as in the object's own record.
inline MemberDecl Sys(const std::string& n, const std::string& cls) { return {n, nrbf::SystemClassMember(cls)}; }

// The full .NET type name of a list of Int32. The same constant serves the member declaration and
// the class record that IntList writes, which keeps the two in agreement.
inline const std::string LIST_OF_INT =
    "System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
// Used for a member that the record does not have, so the reader has to step over a list of this
// type rather than store it.
inline const std::string LIST_OF_STRING =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";

// Header, library 2 and the record class 1 with `members`; `values` writes
// the member values and whatever follows; then MessageEnd.
inline Bytes DataStream(const std::vector<MemberDecl>& members, const std::function<void(Writer&)>& values,
                        const std::string& className = "Data") {
    Writer w;
    // Names object 1 as the root, which is why the class below must be written with id 1.
    w.Header(1);
    // Classes written inside the callbacks also pass library 2, so it has to be defined before
    // them.
    w.Library(2, "Test, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
    // Ids 1 and 2 are taken from here on; callbacks number their own objects from 3 unless a
    // clashing or wrong id is the point of the case.
    w.ClassWithMembersAndTypes(1, className, members, 2);
    values(w);
    // The callback cannot write past this record, so cases about the end of the stream change the
    // returned bytes instead.
    w.MessageEnd();
    return w.Take();
}

// A list object (the first of its type) with items array `itemsId`.
inline void IntList(Writer& w, int32_t id, int32_t itemsId, int32_t size) {
    // This record holds the full class metadata. A second list in the same stream is written with
    // ClassWithId and the first list's id, as the case with a list without items does.
    w.SystemClassWithMembersAndTypes(id, LIST_OF_INT,
                                     {{"_items", nrbf::PrimitiveArrayMember(Prim::Int32)},
                                      {"_size", nrbf::PrimitiveMember(Prim::Int32)},
                                      {"_version", nrbf::PrimitiveMember(Prim::Int32)}});
    // The items are a forward reference: the caller must still write array itemsId afterwards, or
    // the reference leads nowhere.
    w.Reference(itemsId);
    w.I32(size);
    // The _version member gets the size too; no case checks it.
    w.I32(size);
}

// The length comes from the vector, and the values follow as bare 32-bit integers without a record
// of their own. An empty vector gives an array of length 0.
inline void IntItems(Writer& w, int32_t id, const std::vector<int32_t>& items) {
    w.ArraySinglePrimitive(id, static_cast<int32_t>(items.size()), Prim::Int32);
    for (int32_t v : items) w.I32(v);
}

// A row is either a success or a failure, told apart by whether error is empty. The ok and bad
// helpers in CraftedCases fill the fields to match.
struct StreamCase {
    std::string name;
    Bytes stream;
    // Empty: must decode, and `check` (if any) holds. Else: must fail with an
    // error that contains this text.
    std::string error;
    // Test this before calling it: it is null in the rows made by bad and may be null in those
    // made by ok, and calling an empty std::function throws.
    std::function<bool(const Data&)> check;
};

// Replaces the bytes [at, at + count) of a stream.
inline Bytes Patched(Bytes b, size_t at, const Bytes& with) {
    // Works on its own copy and stops at the end of the stream, so the length stays the same and
    // bytes of `with` that would fall past the end are dropped.
    for (size_t i = 0; i < with.size() && at + i < b.size(); ++i) b[at + i] = with[i];
    return b;
}

// Builds the whole table anew on every call. Rows that must decode come first, then the failures
// grouped by cause, with one more success at the very end.
inline std::vector<StreamCase> CraftedCases() {
    std::vector<StreamCase> cases;
    // The empty error text is what marks the row as one that must decode.
    auto ok = [&](std::string name, Bytes s, std::function<bool(const Data&)> check = nullptr) {
        cases.push_back({std::move(name), std::move(s), "", std::move(check)});
    };
    // The error must not be empty, or the row would turn into one that has to decode.
    auto bad = [&](std::string name, Bytes s, std::string error) {
        cases.push_back({std::move(name), std::move(s), std::move(error), nullptr});
    };

    // --- members the record does not know, of every shape ---
    ok("unknown nested class written in place",
       DataStream({Dbl("coins"), {"extra", nrbf::ClassMember("Other", 2)}, I32("gems")},
                  [](Writer& w) {
                      w.F64(12.5);
                      // The object stands where the value of `extra` belongs, without a reference.
                      // Its own members a, s and o must be read in full before gems can be found.
                      w.ClassWithMembersAndTypes(3, "Other", {I32("a"), Str("s"), Obj("o")}, 2);
                      w.I32(7);
                      w.ObjectString(4, "inner");
                      // Takes the place of member o of object 3. It repeats no member names or
                      // types, so the reader must have kept those of object 3, although the record
                      // has no use for that class.
                      w.ClassWithId(5, 3);  // the same class again, nested
                      w.I32(8);
                      w.ObjectString(6, "deeper");
                      w.Null();
                      // Object 5 has taken 8, "deeper" and null, which also completes object 3, so
                      // this integer is gems. Skipping one value too many or too few would give
                      // another number.
                      w.I32(42);
                  }),
       [](const Data& d) { return d.coins == 12.5 && d.gems == 42; });
    ok("unknown list of texts",
       DataStream({Sys("names", LIST_OF_STRING), I32("gems")},
                  [](Writer& w) {
                      w.Reference(3);
                      w.I32(5);
                      w.SystemClassWithMembersAndTypes(
                          3, LIST_OF_STRING,
                          {{"_items", {BinaryType::StringArray, Prim::Null, {}, 0}}, I32("_size"), I32("_version")});
                      w.Reference(4);
                      w.I32(2);
                      w.I32(2);
                      // Four elements are declared and three records fill them: the text, a
                      // reference back to it, and a run that counts for two nulls.
                      w.ArraySingleString(4, 4);
                      w.ObjectString(5, "a");
                      w.Reference(5);
                      w.NullMultiple(2);
                  }),
       [](const Data& d) { return d.gems == 5; });
    ok("unknown object array with boxed primitives and null runs",
       DataStream({{"bag", {BinaryType::ObjectArray, Prim::Null, {}, 0}}, I32("gems")},
                  [](Writer& w) {
                      w.Reference(3);
                      w.I32(6);
                      // The elements add up to exactly 600: three boxed values, 300 nulls, a text,
                      // 200 nulls, a Double, a single null and 94 nulls.
                      w.ArraySingleObject(3, 600);
                      w.PrimitiveTyped(Prim::Int64);
                      w.I64(-5);
                      w.PrimitiveTyped(Prim::Char);
                      // A Char is stored as UTF-8, here in two bytes. A reader that took one byte
                      // for it would lose its place in the stream.
                      w.U8(0xC3);
                      w.U8(0xA4);
                      w.PrimitiveTyped(Prim::Decimal);
                      // A Decimal is stored as a text with a length in front, not as a fixed
                      // number of bytes.
                      w.Lps("12.50");
                      w.NullMultiple(300);  // the long form
                      w.ObjectString(4, "x");
                      // This count fits in one byte, unlike the 300 above, so both forms of a null
                      // run occur in one array.
                      w.NullMultiple(200);
                      w.PrimitiveTyped(Prim::Double);
                      w.F64(1.0);
                      w.Null();
                      w.NullMultiple(94);
                  }),
       [](const Data& d) { return d.gems == 6; });
    ok("unknown multi-dimensional, offset and jagged arrays",
       DataStream({Obj("grid"), Obj("jag"), Obj("offset"), I32("gems")},
                  [](Writer& w) {
                      w.Reference(3);
                      w.Reference(4);
                      w.Reference(5);
                      w.I32(9);
                      w.BinaryArray(3, BinaryArrayType::Rectangular, {2, 3}, {}, nrbf::PrimitiveMember(Prim::Int16));
                      // Two rows of three make 6 elements, each an Int16 of two bytes with the low
                      // byte first.
                      for (int i = 0; i < 6; ++i) {
                          w.U8(static_cast<uint8_t>(i));
                          w.U8(0);
                      }
                      // The first and third elements point to the same inner array, which comes
                      // only after this one, so a reference must be allowed to run forward and to
                      // be repeated.
                      w.BinaryArray(4, BinaryArrayType::Jagged, {3}, {}, nrbf::PrimitiveArrayMember(Prim::Int32));
                      w.Reference(6);
                      w.Null();
                      w.Reference(6);
                      IntItems(w, 6, {1, 2});
                      // Lower bounds shift the indexes but not the count: 2 times 2 is still 4
                      // elements, filled by one text and a run of three nulls.
                      w.BinaryArray(5, BinaryArrayType::RectangularOffset, {2, 2}, {-1, 5},
                                    nrbf::StringMember());
                      w.ObjectString(7, "a");
                      w.NullMultiple(3);
                  }),
       [](const Data& d) { return d.gems == 9; });
    ok("untyped record class with boxed primitives",
       [] {
           // Written out by hand because DataStream declares a type for every member, while this
           // record gives names alone.
           Writer w;
           w.Header(1);
           w.Library(2, "Test");
           w.ClassWithMembers(1, "Data", {"coins", "gems", "username", "soundOn"}, 2);
           // Without declared types, each primitive has to state its own type in front of its
           // value.
           w.PrimitiveTyped(Prim::Double);
           w.F64(3.25);
           w.PrimitiveTyped(Prim::Int32);
           w.I32(-4);
           w.ObjectString(3, "Me");
           w.PrimitiveTyped(Prim::Boolean);
           w.U8(1);
           w.MessageEnd();
           return w.Take();
       }(),
       [](const Data& d) { return d.coins == 3.25 && d.gems == -4 && d.username == "Me" && d.soundOn; });
    ok("unknown untyped system class in place, libraries anywhere",
       DataStream({Obj("meta"), I32("gems")},
                  [](Writer& w) {
                      // A library record may stand in front of a value without being one: `meta`
                      // is still waiting for its object after it.
                      w.Library(9, "Elsewhere");
                      w.SystemClassWithMembers(3, "System.Something", {"m", "n"});
                      w.PrimitiveTyped(Prim::TimeSpan);
                      w.I64(1);
                      w.Null();
                      w.I32(11);
                      // Here a library comes after the last member value and before the end
                      // record.
                      w.Library(10, "Late");
                  }),
       [](const Data& d) { return d.gems == 11; });
    ok("texts by reference, forward and backward, sparse ids",
       DataStream({Str("lastOnline"), Str("lastSpinRedeemed"), Str("username"), Obj("later")},
                  [](Writer& w) {
                      w.ObjectString(77, "05/03/2024 14:07:09");
                      w.Reference(77);
                      // Object 900 is written further down, so username can be settled only after
                      // the reader has gone on. The ids 77, 900 and 40000 show that an id is not a
                      // position in a table.
                      w.Reference(900);
                      w.Reference(40000);
                      w.ObjectString(900, "Name");
                      w.ObjectString(40000, "unused");
                  }),
       [](const Data& d) {
           return d.lastOnline == "05/03/2024 14:07:09" && d.lastSpinRedeemed == d.lastOnline &&
                  d.username == "Name";
       });
    ok("a huge object array that is one null run",
       DataStream({Obj("nothing"), I32("gems")},
                  [](Writer& w) {
                      w.Reference(3);
                      w.I32(1);
                      // Declares 2147483647 elements in a stream of a few bytes. Nulls in a run
                      // take no bytes of their own, so the length cannot be refused for lack of
                      // input, and making room for all the elements up front would take gigabytes.
                      w.ArraySingleObject(3, 0x7FFFFFFF);
                      w.NullMultiple(0x7FFFFFFF);
                  }),
       [](const Data& d) { return d.gems == 1; });
    ok("members the stream lacks keep zero values",
       DataStream({Dbl("coins")}, [](Writer& w) { w.F64(1.0); }),
       [](const Data& d) {
           // Comparing whole records catches any other member that reading has set to something
           // besides its zero value.
           Data z = Data::Zero();
           z.coins = 1.0;
           return d == z;
       });
    ok("a list whose items are longer than its size, and a list without items",
       DataStream({Sys("tiersOwned", LIST_OF_INT), Sys("boxesOnBoard", LIST_OF_INT)},
                  [](Writer& w) {
                      w.Reference(3);
                      w.Reference(4);
                      // Size 2 over an array of four: the two 99s at the end are spare room and
                      // must not reach the record.
                      IntList(w, 3, 5, 2);
                      // Must come after list 3, whose metadata it borrows. Its null items with
                      // size 0 read as an empty list.
                      w.ClassWithId(4, 3);
                      w.Null();
                      w.I32(0);
                      w.I32(0);
                      IntItems(w, 5, {7, -1, 99, 99});
                  }),
       [](const Data& d) {
           return d.tiersOwned == std::vector<int32_t>{7, -1} && d.boxesOnBoard == std::vector<int32_t>{};
       });
    ok("an array as a one-dimensional BinaryArray",
       DataStream({IntArr("tiersBought")},
                  [](Writer& w) {
                      w.Reference(3);
                      // One dimension without a lower bound holds the same as a plain primitive
                      // array, so it must be accepted for tiersBought too.
                      w.BinaryArray(3, BinaryArrayType::Single, {2}, {}, nrbf::PrimitiveMember(Prim::Int32));
                      w.I32(4);
                      w.I32(5);
                  }),
       [](const Data& d) { return d.tiersBought == std::vector<int32_t>{4, 5}; });

    // --- broken structure ---
    bad("two objects with one id",
        DataStream({Str("lastOnline"), Str("username")},
                   [](Writer& w) {
                       w.ObjectString(3, "a");
                       w.ObjectString(3, "b");
                   }),
        "used twice");
    bad("an object reusing the record's id",
        DataStream({Str("username")}, [](Writer& w) { w.ObjectString(1, "a"); }), "used twice");
    bad("two libraries with one id",
        DataStream({I32("gems")},
                   [](Writer& w) {
                       // gems gets a proper value, so the repeated library id is the one thing
                       // wrong.
                       w.I32(1);
                       w.Library(2, "Again");
                   }),
        "library id 2 is used twice");
    bad("a reference to nothing", DataStream({Str("username")}, [](Writer& w) { w.Reference(99); }),
        "reference to object 99");
    bad("a class of an undefined library",
        [] {
            Writer w;
            w.Header(1);
            // Nothing defines library 5; DataStream is not used because it would define library 2
            // and use that.
            w.ClassWithMembersAndTypes(1, "Data", {I32("gems")}, 5);
            w.I32(1);
            w.MessageEnd();
            return w.Take();
        }(),
        "library 5");
    bad("a root that is no Data", DataStream({I32("gems")}, [](Writer& w) { w.I32(1); }, "Player"),
        "Player, not a Data");
    bad("a root that is a text",
        [] {
            Writer w;
            w.Header(3);
            // The text reads "Data", but a root must be an object of that class and not a text
            // that spells its name.
            w.ObjectString(3, "Data");
            w.MessageEnd();
            return w.Take();
        }(),
        "not a Data");
    bad("a root that is not in the stream",
        [] {
            Writer w;
            // The header asks for object 7 while the stream holds a sound record under id 1; the
            // reader must not fall back on that one.
            w.Header(7);
            w.Library(2, "Test");
            w.ClassWithMembersAndTypes(1, "Data", {I32("gems")}, 2);
            w.I32(1);
            w.MessageEnd();
            return w.Take();
        }(),
        "root object 7");
    bad("a list whose items are the list itself",
        DataStream({Sys("tiersOwned", LIST_OF_INT)},
                   [](Writer& w) {
                       w.Reference(3);
                       // Both ids are 3, so _items points back at the list. With size 0 no item is
                       // needed, yet the cycle must still be reported.
                       IntList(w, 3, 3, 0);
                   }),
        "cycle");
    bad("a list that is the record itself",
        DataStream({Sys("tiersOwned", LIST_OF_INT)}, [](Writer& w) { w.Reference(1); }), "cycle");
    bad("a text that is the record itself", DataStream({Str("username")}, [](Writer& w) { w.Reference(1); }),
        "cycle");
    bad("records nested past the limit",
        DataStream({Obj("deep")},
                   [](Writer& w) {
                       // Each object is the value of the one before it, with ids 3 to 202, and the
                       // null closes the innermost. A reader that calls itself for each level
                       // needs a limit, or the input would decide how much stack it uses.
                       for (int i = 0; i < 200; ++i) w.ClassWithMembersAndTypes(3 + i, "N", {Obj("n")}, 2);
                       w.Null();
                   }),
        "nested too deeply");
    bad("class metadata used before it is read",
        DataStream({Obj("x")},
                   [](Writer& w) {
                       // Asks for the class metadata of object 4, which does not occur in the
                       // stream.
                       w.ClassWithId(3, 4);
                   }),
        "has not been read");
    bad("bytes after the end", [] {
        Bytes b = DataStream({I32("gems")}, [](Writer& w) { w.I32(1); });
        b.push_back(0);
        return b;
    }(), "follow the end");
    bad("no end record", [] {
        Bytes b = DataStream({I32("gems")}, [](Writer& w) { w.I32(1); });
        // Takes off the last byte, which is the whole end record, so the input stops where another
        // record is due.
        b.pop_back();
        return b;
    }(), "ends");
    // The major version starts at offset 9, after one byte of record type and two 32-bit ids. Its
    // low byte comes first, so changing that byte from 1 to 2 gives version 2.0.
    bad("another stream version", Patched(DataStream({I32("gems")}, [](Writer& w) { w.I32(1); }), 9, {2}),
        "version 2.0");
    bad("no header", Bytes{0x0C, 2, 0, 0, 0, 0}, "does not start with");
    bad("an empty stream", Bytes{}, "ends");
    // Writes a bare record type where the value of x should start; the error must name the kind of
    // record.
    bad("a method call record", DataStream({Obj("x")}, [](Writer& w) { w.U8(21); }), "MethodCall");
    bad("an unknown record type", DataStream({Obj("x")}, [](Writer& w) { w.U8(200); }), "unknown record type 200");
    // The callback writes nothing, because reading has to fail at the declaration, before any
    // value.
    bad("an unknown primitive type", DataStream({{"x", nrbf::PrimitiveMember(static_cast<Prim>(4))}},
                                                [](Writer&) {}),
        "unknown primitive type 4");
    bad("an unknown member type", DataStream({{"x", {static_cast<BinaryType>(9), Prim::Null, {}, 0}}},
                                             [](Writer&) {}),
        "unknown type 9");
    // Texts have a record of their own, so a boxed primitive may not claim to be one.
    bad("a boxed string", DataStream({Obj("x")}, [](Writer& w) { w.PrimitiveTyped(Prim::String); }),
        "boxed primitive of type String");
    bad("object id 0", DataStream({Str("username")}, [](Writer& w) { w.ObjectString(0, "a"); }), "is 0");
    bad("a null run past the members", DataStream({Str("a"), Str("b")}, [](Writer& w) { w.NullMultiple(3); }),
        "more members");
    // The run of 3 matches the number of members, so the count is not at fault: it is refused
    // because gems, in the middle, is an Int32 and cannot be null.
    bad("a null run over a primitive member",
        DataStream({Str("a"), I32("gems"), Str("b")}, [](Writer& w) { w.NullMultiple(3); }), "primitive member");
    bad("a null run past the elements",
        DataStream({Obj("x")},
                   [](Writer& w) {
                       w.Reference(3);
                       w.ArraySingleObject(3, 2);
                       w.NullMultiple(3);
                   }),
        "more elements");
    // A run of 0 fills no member, so accepting it would let a stream go on without getting
    // anywhere.
    bad("a run of no nulls", DataStream({Str("a")}, [](Writer& w) { w.NullMultiple(0); }), "0 nulls");

    // --- lengths the input cannot hold ---
    bad("a text longer than the stream",
        DataStream({Str("username")},
                   [](Writer& w) {
                       // The text record is written by hand, type, id and then length, since
                       // ObjectString would put in the true length.
                       w.U8(6);
                       w.I32(3);
                       // The length has 7 bits per byte, lowest first: four bytes of ones give 28
                       // bits and the 7 adds three more, which makes 2147483647, the largest
                       // Int32. One letter follows.
                       for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0x07}) w.U8(b);
                       w.U8('a');
                   }),
        "runs past the end");
    bad("a length with too many digits",
        DataStream({Str("username")},
                   [](Writer& w) {
                       w.U8(6);
                       w.I32(3);
                       // The last byte now adds seven bits instead of three, 35 in all, which no
                       // longer fits an Int32. The length itself must be refused, before it is
                       // compared with the bytes left.
                       for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) w.U8(b);
                   }),
        "too large");
    bad("an array longer than the stream",
        DataStream({IntArr("tiersBought")},
                   [](Writer& w) {
                       w.Reference(3);
                       // The length would need nearly 8 GiB and a single element follows, so it
                       // has to be checked against the remaining input before memory is set aside.
                       w.ArraySinglePrimitive(3, 0x7FFFFFFF, Prim::Int32);
                       w.I32(0);
                   }),
        "runs past the end");
    bad("a negative array length",
        DataStream({IntArr("tiersBought")},
                   [](Writer& w) {
                       w.Reference(3);
                       // Taken as unsigned, -1 would become a huge length, so the sign has to be
                       // checked first.
                       w.ArraySinglePrimitive(3, -1, Prim::Int32);
                   }),
        "negative");
    bad("a member count beyond the stream", [] {
        Writer w;
        w.Header(1);
        w.Library(2, "Test");
        w.U8(5);
        w.I32(1);
        w.Lps("Data");
        // Claims 2147483632 member names and gives one. Every name takes at least its length byte,
        // so the count can be refused from the bytes left.
        w.I32(0x7FFFFFF0);
        w.Lps("coins");
        return w.Take();
    }(), "member names");
    bad("dimensions whose product overflows",
        DataStream({Obj("x")},
                   [](Writer& w) {
                       w.Reference(3);
                       // The product is close to 2^93 and would wrap even in 64 bits, so the limit
                       // must be checked while multiplying and not at the end.
                       w.BinaryArray(3, BinaryArrayType::Rectangular, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, {},
                                     nrbf::ObjectMember());
                   }),
        "more than 2^31");
    bad("a rank past the limit",
        DataStream({Obj("x")},
                   [](Writer& w) {
                       w.Reference(3);
                       // Forty dimensions of length 1 hold a single element, so the size is
                       // harmless and the rank alone must cause the failure.
                       w.BinaryArray(3, BinaryArrayType::Rectangular, std::vector<int32_t>(40, 1), {},
                                     nrbf::ObjectMember());
                   }),
        "rank 40");
    bad("a huge multi-dimensional primitive array",
        DataStream({Obj("x")},
                   [](Writer& w) {
                       w.Reference(3);
                       // 1600000000 elements stay below 2^31 and pass the product check, but at 8
                       // bytes each they need 12.8 billion bytes, which overflows 32 bits. The
                       // byte count must be worked out in a wider type.
                       w.BinaryArray(3, BinaryArrayType::Rectangular, {40000, 40000}, {},
                                     nrbf::PrimitiveMember(Prim::Int64));
                   }),
        "runs past the end");

    // --- text that is not UTF-8 ---
    bad("a text that is not UTF-8",
        DataStream({Str("username")}, [](Writer& w) { w.ObjectString(3, std::string("Pl\xC3\x28yer")); }),
        "not valid UTF-8");
    bad("an overlong UTF-8 form",
        DataStream({Str("username")}, [](Writer& w) { w.ObjectString(3, std::string("\xC0\xAF")); }),
        "not valid UTF-8");
    bad("an encoded surrogate",
        DataStream({Str("username")}, [](Writer& w) { w.ObjectString(3, std::string("\xED\xA0\x80")); }),
        "not valid UTF-8");
    // Names must be checked as well as values; 0xFF cannot occur anywhere in UTF-8.
    bad("a member name that is not UTF-8", DataStream({I32(std::string("ge\xFFms"))}, [](Writer& w) { w.I32(1); }),
        "not valid UTF-8");

    // --- known members of the wrong type ---
    bad("coins as a text", DataStream({Str("coins")}, [](Writer& w) { w.ObjectString(3, "100"); }),
        "member coins: expected a Double, found a text");
    // The value 5 would fit an Int32, but the declared type decides, not the size of the number.
    bad("gems as a 64-bit integer", DataStream({{"gems", nrbf::PrimitiveMember(Prim::Int64)}},
                                               [](Writer& w) { w.I64(5); }),
        "member gems: expected an Int32, found an Int64");
    // The value 1 would survive as a float, yet a Double is not narrowed for this member.
    bad("a float as a double", DataStream({Dbl("doubleRewardDuration")}, [](Writer& w) { w.F64(1); }),
        "member doubleRewardDuration");
    bad("soundOn as null", DataStream({Obj("soundOn")}, [](Writer& w) { w.Null(); }), "member soundOn");
    bad("a username that is a number", DataStream({I32("username")}, [](Writer& w) { w.I32(5); }),
        "member username");
    bad("a list stored as an array",
        DataStream({IntArr("tiersOwned")},
                   [](Writer& w) {
                       w.Reference(3);
                       IntItems(w, 3, {1});
                   }),
        "member tiersOwned");
    bad("an array stored as a list",
        DataStream({Sys("tiersBought", LIST_OF_INT)},
                   [](Writer& w) {
                       w.Reference(3);
                       IntList(w, 3, 4, 1);
                       IntItems(w, 4, {1});
                   }),
        "member tiersBought");
    bad("a list of integers with Boolean items",
        DataStream({Sys("tiersOwned", LIST_OF_INT)},
                   [](Writer& w) {
                       w.Reference(3);
                       // IntList declares _items as an Int32 array, but object 4 holds Booleans.
                       // The array that is really found has to be checked, not just the
                       // declaration.
                       IntList(w, 3, 4, 1);
                       w.ArraySinglePrimitive(4, 1, Prim::Boolean);
                       w.U8(1);
                   }),
        "member tiersOwned");
    bad("a list that claims more entries than it holds",
        DataStream({Sys("tiersOwned", LIST_OF_INT)},
                   [](Writer& w) {
                       w.Reference(3);
                       // The reverse of the case with spare room: size 5 over two items would read
                       // past the array.
                       IntList(w, 3, 4, 5);
                       IntItems(w, 4, {1, 2});
                   }),
        "says 5 entries but holds 2");
    bad("a list of negative size",
        DataStream({Sys("tiersOwned", LIST_OF_INT)},
                   [](Writer& w) {
                       w.Reference(3);
                       IntList(w, 3, 4, -1);
                       // The items array is present and empty, so the negative size is the only
                       // fault.
                       IntItems(w, 4, {});
                   }),
        "below 0");
    bad("an array with a lower bound",
        DataStream({IntArr("tiersBought")},
                   [](Writer& w) {
                       w.Reference(3);
                       // One element with index 1: the type and the count would suit tiersBought,
                       // but an array that does not start at 0 is refused.
                       w.BinaryArray(3, BinaryArrayType::SingleOffset, {1}, {1}, nrbf::PrimitiveMember(Prim::Int32));
                       w.I32(4);
                   }),
        "member tiersBought");
    bad("a known member twice", DataStream({I32("gems"), I32("gems")}, [](Writer& w) {
            w.I32(1);
            w.I32(2);
        }),
        "gems appears twice");
    // Members are looked for where the declaration order expects them first.
    bad("a known member twice, the second where the order expects it",
        DataStream({I32("gems"), Dbl("coins"), I32("gems")}, [](Writer& w) {
            w.I32(1);
            w.F64(2);
            w.I32(3);
        }),
        "gems appears twice");
    ok("the known members in another order",
       DataStream({I32("highestTier"), Dbl("coins"), I32("gems")},
                  [](Writer& w) {
                      w.I32(7);
                      w.F64(2.5);
                      w.I32(9);
                  }),
       [](const Data& d) { return d.highestTier == 7 && d.coins == 2.5 && d.gems == 9; });
    return cases;
}

// What was read from any stream must write and read back to the very same
// bytes. Returns what went wrong, "" if nothing did.
inline std::string CheckWritesBack(const Data& d) {
    std::string error;
    const Bytes once = EncodeSaveStream(d);
    std::optional<Data> again = DecodeSaveStream(once, &error);
    if (!again) return "what was read does not read back: " + error;
    // Compares bytes rather than records, so a NaN, which does not equal itself, cannot make a
    // true copy look wrong. The stream first read is not compared, since it may have been laid out
    // differently.
    if (EncodeSaveStream(*again) != once) return "what was read does not write back the same";
    return "";
}

// Reading any stream must not crash, must fail with an error text or give a
// record that writes back the same.
inline std::string CheckAnyStream(const Bytes& stream, bool* read = nullptr) {
    std::string error;
    std::optional<Data> d = DecodeSaveStream(stream, &error);
    // Set before the early return, so the caller learns whether the stream was read even when the
    // result is "".
    if (read) *read = d.has_value();
    // Being refused counts as a pass as long as the reader says why.
    if (!d) return error.empty() ? "failed without an error text" : "";
    return CheckWritesBack(*d);
}

}  // namespace qb::test
