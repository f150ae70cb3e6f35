#pragma once

// Reads a binary serialization stream (the record layout a .NET
// BinaryFormatter writes) into a graph of objects by id. The reader knows
// every record that such a writer emits for plain data and nothing about the
// classes themselves; turning the graph into a save record is the
// serializer's job.
//
// Everything is checked against the bytes that are really there: a declared
// length never allocates more than the rest of the input could hold, nesting
// is limited, ids must be unique and every reference must land on an object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qb::nrbf {

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class Prim : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

enum class BinaryArrayType : uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

// Bytes of one value of a fixed-size primitive type; 0 for the variable ones
// (Char, Decimal) and for the types that are not primitives (Null, String).
size_t PrimSize(Prim type);
const char* PrimName(Prim type);

// One member value or array element.
struct Value {
    enum class Kind : uint8_t { Null, Primitive, Reference };
    Kind kind = Kind::Null;
    Prim prim = Prim::Null;
    uint64_t bits = 0;  // fixed-size primitives, little-endian value zero-extended
    std::string text;   // Char (its UTF-8) and Decimal (its text)
    int32_t ref = 0;    // Reference: the object id

    bool IsPrimitive(Prim type) const { return kind == Kind::Primitive && prim == type; }
    bool AsBool() const { return bits != 0; }
    int32_t AsInt32() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
    double AsDouble() const;
    float AsSingle() const;
};

struct MemberType {
    BinaryType type = BinaryType::Object;
    Prim prim = Prim::Null;   // Primitive, PrimitiveArray
    std::string className;    // SystemClass, Class
    int32_t libraryId = 0;    // Class
};

// The layout of a class, shared by every object of it (ClassWithId reuses it).
struct ClassInfo {
    std::string name;
    int32_t libraryId = 0;  // 0: a system class
    std::vector<std::string> memberNames;
    std::vector<MemberType> memberTypes;  // empty: the stream gave no types
    std::vector<uint32_t> primitivesBefore;  // typed: members of a Primitive type before each index
};

struct Object {
    enum class Kind : uint8_t { Class, String, PrimitiveArray, ValueArray };
    Kind kind = Kind::Class;
    int32_t id = 0;

    // Class
    std::shared_ptr<const ClassInfo> info;
    // Class: member values that are not null, by member index, ascending.
    // ValueArray: elements that are not null, by element index, ascending.
    std::vector<std::pair<uint32_t, Value>> values;

    // String
    std::string text;

    // Arrays
    Prim elementType = Prim::Null;  // PrimitiveArray
    MemberType elementInfo;         // ValueArray (BinaryArray); Object for the single forms
    BinaryArrayType arrayType = BinaryArrayType::Single;
    std::vector<int32_t> lengths;   // one per dimension
    std::vector<int32_t> lowerBounds;
    uint32_t length = 0;            // elements in all dimensions
    std::vector<uint8_t> raw;       // PrimitiveArray of a fixed-size type, little-endian
    std::vector<std::string> texts;  // PrimitiveArray of Char or Decimal

    // A plain one-dimensional array indexed from 0.
    bool IsSimpleArray() const {
        return lengths.size() == 1 && (lowerBounds.empty() || lowerBounds[0] == 0) &&
               (arrayType == BinaryArrayType::Single || arrayType == BinaryArrayType::SingleOffset);
    }
    // A member value by name; nullptr when the class has no such member, a
    // null Value when the member is null.
    const Value* Member(std::string_view name) const;
};

struct Graph {
    int32_t rootId = 0;
    int32_t headerId = 0;
    std::unordered_map<int32_t, Object> objects;
    std::unordered_map<int32_t, std::string> libraries;

    const Object* Find(int32_t id) const {
        auto it = objects.find(id);
        return it == objects.end() ? nullptr : &it->second;
    }
};

struct ReadLimits {
    int maxDepth = 64;  // records nested inside records
    int maxRank = 32;
};

// std::nullopt with `error` set for anything that is not one complete, well
// formed stream (trailing bytes after MessageEnd included).
std::optional<Graph> Read(const uint8_t* data, size_t size, std::string* error,
                          const ReadLimits& limits = {});

bool IsValidUtf8(const std::string& text);
// `text` with every byte that starts no valid sequence replaced by U+FFFD.
std::string ToValidUtf8(const std::string& text);

}  // namespace qb::nrbf
