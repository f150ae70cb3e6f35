/*
 * Parses a .NET binary serialization stream into a graph of objects keyed by id. Read runs a fresh
 * Reader over the bytes: it checks the header, then takes records until MessageEnd. Classes and
 * arrays fetch their contents through ValueRecord, which calls back into ObjectRecord for an
 * object written in place, so nesting in the stream becomes recursion here. Values point to other
 * objects by id, and those ids are checked once the whole stream has been read. The first failure
 * is kept with its byte position and travels up as false.
 */
#include "record/nrbf_reader.h"
#include "engine/utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace qb::nrbf {

// Width in bytes on the wire, where 0 means no fixed width. PrimValue and PrimitiveItems branch on
// that 0 to read Char and Decimal as text, so a new fixed-size type has to be listed here.
size_t PrimSize(Prim type) {
    switch (type) {
        case Prim::Boolean:
        case Prim::Byte:
        case Prim::SByte:
            return 1;
        case Prim::Int16:
        case Prim::UInt16:
            return 2;
        case Prim::Int32:
        case Prim::UInt32:
        case Prim::Single:
            return 4;
        case Prim::Double:
        case Prim::Int64:
        case Prim::UInt64:
        case Prim::TimeSpan:
        case Prim::DateTime:
            return 8;
        default:
            return 0;
    }
}

// Used for error messages only; parsing does not depend on these names.
const char* PrimName(Prim type) {
    switch (type) {
        case Prim::Boolean: return "Boolean";
        case Prim::Byte: return "Byte";
        case Prim::Char: return "Char";
        case Prim::Decimal: return "Decimal";
        case Prim::Double: return "Double";
        case Prim::Int16: return "Int16";
        case Prim::Int32: return "Int32";
        case Prim::Int64: return "Int64";
        case Prim::SByte: return "SByte";
        case Prim::Single: return "Single";
        case Prim::TimeSpan: return "TimeSpan";
        case Prim::DateTime: return "DateTime";
        case Prim::UInt16: return "UInt16";
        case Prim::UInt32: return "UInt32";
        case Prim::UInt64: return "UInt64";
        case Prim::Null: return "Null";
        case Prim::String: return "String";
    }
    // Reached only by a value outside the cases above; without it such a value would run off the
    // end of the function.
    return "?";
}

// Reinterprets the stored bits and converts nothing: 0x3FF0000000000000 gives 1.0. The primitive
// type is not checked, so the caller has to know that the value is a Double.
double Value::AsDouble() const {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float Value::AsSingle() const {
    // PrimValue puts the first wire byte lowest, so the four bytes of a Single sit in the low half
    // of bits; 0x3F800000 there gives 1.0f.
    uint32_t b = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// Has three outcomes: nullptr if this is no class object or the class has no such member, a shared
// default Value if the member exists but was null, otherwise the stored value. The last points
// into this object's values and lasts only as long as they do.
const Value* Object::Member(std::string_view name) const {
    static const Value kNull{};
    if (kind != Kind::Class || !info) return nullptr;
    for (uint32_t i = 0; i < info->memberNames.size(); ++i) {
        if (info->memberNames[i] != name) continue;
        // Nulls are not stored, so position and member index differ, but the indices are in rising
        // order. With member 1 of four null, values holds 0, 2 and 3; the search for 1 stops at 2,
        // and the mismatch means null.
        auto it = std::lower_bound(values.begin(), values.end(), i,
                                   [](const std::pair<uint32_t, Value>& v, uint32_t k) { return v.first < k; });
        if (it != values.end() && it->first == i) return &it->second;
        return &kNull;
    }
    return nullptr;
}

// The qb:: qualifier picks the engine's function; an unqualified name would find the ones in this
// namespace first.
bool IsValidUtf8(const std::string& s) { return qb::IsValidUtf8(std::string_view(s)); }

// Copies well-formed sequences and puts U+FFFD in place of each byte that starts none. Text that
// is already valid comes back unchanged.
std::string ToValidUtf8(const std::string& text) {
    if (IsValidUtf8(text)) return text;
    std::string out;
    // A replaced byte grows from one byte to three, so the extra 8 cover four replacements before
    // the string has to grow.
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte only tells how long the sequence should be; 0 marks a byte that cannot
        // start one, such as a continuation byte.
        const size_t size = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // The bounds test comes first because substr would silently shorten a sequence cut off by
        // the end of the text.
        if (size > 0 && i + size <= text.size() && IsValidUtf8(text.substr(i, size))) {
            out.append(text, i, size);
            i += size;
        } else {
            // Moves on by one byte, not by the expected size, so that a good character after a
            // broken sequence survives: E2 82 41 becomes two replacement characters and then "A".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

namespace {

// Lets an error tell a known record in the wrong place from an unknown code, for which this
// returns nullptr.
const char* RecordName(uint8_t type) {
    switch (type) {
        case 0: return "SerializationHeader";
        case 1: return "ClassWithId";
        case 2: return "SystemClassWithMembers";
        case 3: return "ClassWithMembers";
        case 4: return "SystemClassWithMembersAndTypes";
        case 5: return "ClassWithMembersAndTypes";
        case 6: return "BinaryObjectString";
        case 7: return "BinaryArray";
        case 8: return "MemberPrimitiveTyped";
        case 9: return "MemberReference";
        case 10: return "ObjectNull";
        case 11: return "MessageEnd";
        case 12: return "BinaryLibrary";
        case 13: return "ObjectNullMultiple256";
        case 14: return "ObjectNullMultiple";
        case 15: return "ArraySinglePrimitive";
        case 16: return "ArraySingleObject";
        case 17: return "ArraySingleString";
        case 21: return "MethodCall";
        case 22: return "MethodReturn";
        default: return nullptr;
    }
}

// The numbering of primitive types has a gap at 4, so a plain range test would let a code without
// a type through.
bool IsPrimCode(uint8_t code) { return code >= 1 && code <= 18 && code != 4; }

// Both numbers are starting capacities, not limits: further objects or members still fit as the
// containers grow.
constexpr size_t EXPECTED_OBJECTS = 32;
constexpr uint32_t REUSED_CLASS_ROOM = 4;

// What a record that stands for a value produced.
struct Slot {
    // Holds something only while nulls is 0, so callers test nulls first.
    Value value;
    uint32_t nulls = 0;  // a run of nulls (ObjectNull is a run of 1)
};

// A cursor over borrowed bytes, good for one Run, which moves the graph out. Its reading methods
// return false after recording a failure, and callers pass that on at once; what an output holds
// then is not to be used.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, const ReadLimits& limits)
        : p_(data), n_(size), limits_(limits) {
        // A save holds about twenty objects and as many references: room
        // for them at once instead of growing step by step on every start.
        graph_.objects.reserve(EXPECTED_OBJECTS);
        metadata_.reserve(EXPECTED_OBJECTS);
        references_.reserve(EXPECTED_OBJECTS);
    }

    // On failure the partly built graph is not handed out. The error pointer may be null, and on
    // success its string is left untouched.
    std::optional<Graph> Run(std::string* error) {
        bool ok = ReadStream();
        if (!ok) {
            if (error) *error = error_ + " (at byte " + std::to_string(failPos_) + ")";
            return std::nullopt;
        }
        return std::move(graph_);
    }

private:
    // ----- failure -----
    bool Fail(const std::string& what) {
        // The first message wins. The position is taken at this moment, which is why some callers
        // move pos_ back to the start of the faulty item before they fail.
        if (error_.empty()) {
            error_ = what;
            failPos_ = pos_;
        }
        return false;
    }
    bool Truncated(const char* what) { return Fail(std::string("the stream ends inside ") + what); }

    // Each read checks the room before it advances, so pos_ does not pass n_ and this cannot wrap.
    // Comparing a length with Left() also avoids adding an untested length to pos_.
    size_t Left() const { return n_ - pos_; }

    // ----- primitives of the wire -----
    bool U8(uint8_t& out, const char* what) {
        if (Left() < 1) return Truncated(what);
        out = p_[pos_++];
        return true;
    }
    // Builds the number from single bytes, lowest first, so neither the byte order nor the
    // alignment rules of the host matter: 2A 00 00 00 is 42. The bytes are widened to unsigned
    // before the shift, so that none is shifted into a sign bit.
    bool I32(int32_t& out, const char* what) {
        if (Left() < 4) return Truncated(what);
        uint32_t v = static_cast<uint32_t>(p_[pos_]) | (static_cast<uint32_t>(p_[pos_ + 1]) << 8) |
                     (static_cast<uint32_t>(p_[pos_ + 2]) << 16) | (static_cast<uint32_t>(p_[pos_ + 3]) << 24);
        pos_ += 4;
        out = static_cast<int32_t>(v);
        return true;
    }
    // For lengths and counts, which the wire holds as signed numbers. As negatives are refused,
    // the result fits back into an int32_t without loss, which the array records rely on.
    bool Count(uint32_t& out, const char* what) {
        int32_t v{};
        if (!I32(v, what)) return false;
        if (v < 0) return Fail(std::string(what) + " is negative (" + std::to_string(v) + ")");
        out = static_cast<uint32_t>(v);
        return true;
    }
    // Reads a string with a length prefix of seven bits per byte, lowest group first; a set high
    // bit means that another byte follows. AC 02 is 44 + (2 << 7) = 300 bytes.
    bool Lps(std::string& out, const char* what) {
        uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            uint8_t b{};
            if (!U8(b, what)) return false;
            // The fifth byte may add three bits only and may not ask for a sixth. This keeps the
            // length below 2^31 and ends the loop after five bytes at the latest.
            if (shift == 28 && (b & 0xF8) != 0) return Fail(std::string("the length of ") + what + " is too large");
            length |= static_cast<uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
        }
        // Tested before the copy, so a false length can neither read past the input nor claim
        // memory for text that is not there.
        if (length > Left()) {
            return Fail(std::string("the length of ") + what + " (" + std::to_string(length) +
                        " bytes) runs past the end of the stream");
        }
        out.assign(reinterpret_cast<const char*>(p_ + pos_), length);
        pos_ += length;
        if (!IsValidUtf8(out)) return Fail(std::string(what) + " is not valid UTF-8");
        return true;
    }
    // Negative ids pass; only 0 is refused.
    bool ObjectId(int32_t& out, const char* what) {
        if (!I32(out, what)) return false;
        if (out == 0) return Fail(std::string(what) + " is 0");
        return true;
    }
    // Can still yield Null or String, which have codes but no bare value form; each caller refuses
    // those two itself.
    bool PrimCode(Prim& out, const char* what) {
        uint8_t code{};
        if (!U8(code, what)) return false;
        if (!IsPrimCode(code)) return Fail(std::string(what) + " has an unknown primitive type " + std::to_string(code));
        out = static_cast<Prim>(code);
        return true;
    }
    // One primitive written in place.
    bool PrimValue(Prim type, Value& out) {
        out.kind = Value::Kind::Primitive;
        out.prim = type;
        const size_t size = PrimSize(type);
        if (size > 0) {
            if (Left() < size) return Truncated("a primitive value");
            uint64_t bits = 0;
            // Narrow types are zero-extended, not sign-extended: an Int16 of -1 is stored as
            // 0xFFFF, so whoever reads it has to narrow it to 16 bits first.
            for (size_t i = 0; i < size; ++i) bits |= static_cast<uint64_t>(p_[pos_ + i]) << (8 * i);
            pos_ += size;
            out.bits = bits;
            return true;
        }
        // These two have no fixed width and keep their value in text, leaving bits alone.
        if (type == Prim::Char) return Char(out.text);
        if (type == Prim::Decimal) return Lps(out.text, "a decimal value");
        return Fail(std::string("a ") + PrimName(type) + " is not a primitive value");
    }
    // A char is one UTF-8 sequence of a single UTF-16 unit.
    bool Char(std::string& out) {
        uint8_t lead{};
        if (!U8(lead, "a char")) return false;
        // Four-byte leads are refused here, unlike in ToValidUtf8, because such a character needs
        // two UTF-16 units and cannot be one char.
        size_t size = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
        if (size == 0) return Fail("a char is not valid UTF-8");
        // The lead byte is already consumed, so only the rest of the sequence has to be there.
        if (Left() < size - 1) return Truncated("a char");
        out.assign(1, static_cast<char>(lead));
        out.append(reinterpret_cast<const char*>(p_ + pos_), size - 1);
        pos_ += size - 1;
        if (!IsValidUtf8(out)) return Fail("a char is not valid UTF-8");
        return true;
    }

    // ----- ids -----
    bool AddObject(Object&& object) {
        // The id is copied out because both the key and the message need it while the object
        // itself is moved into the map. Objects come here fully read, so those nested in place are
        // in the graph before the one that holds them.
        const int32_t id = object.id;
        if (!graph_.objects.emplace(id, std::move(object)).second) {
            return Fail("object id " + std::to_string(id) + " is used twice");
        }
        return true;
    }

    // ----- the stream -----
    bool ReadStream() {
        uint8_t type{};
        if (!U8(type, "the header")) return false;
        if (type != static_cast<uint8_t>(RecordType::SerializedStreamHeader)) {
            return Fail("the stream does not start with a serialization header");
        }
        int32_t major = 0, minor = 0;
        if (!I32(graph_.rootId, "the header") || !I32(graph_.headerId, "the header") ||
            !I32(major, "the header") || !I32(minor, "the header")) {
            return false;
        }
        // Checked only after all four header numbers are read, so a short header is reported as
        // cut off and not as a wrong version.
        if (major != 1 || minor != 0) {
            return Fail("unsupported stream version " + std::to_string(major) + "." + std::to_string(minor));
        }
        if (graph_.rootId == 0) return Fail("the header names no root object");

        for (;;) {
            // Remembered because the type byte has to be looked at here but read again by
            // ObjectRecord.
            const size_t start = pos_;
            uint8_t code{};
            if (!U8(code, "the stream (no MessageEnd)")) return false;
            if (code == static_cast<uint8_t>(RecordType::MessageEnd)) break;
            // Libraries are not objects, and ObjectRecord would refuse them, so they are taken
            // here and by the similar loop in ValueRecord.
            if (code == static_cast<uint8_t>(RecordType::BinaryLibrary)) {
                if (!Library()) return false;
                continue;
            }
            // Steps back to the type byte for ObjectRecord. The id it returns is not needed, as
            // the object is already in the graph under it.
            pos_ = start;
            int32_t id{};
            if (!ObjectRecord(0, id)) return false;
        }
        // MessageEnd must be the last byte of the input; a longer buffer is refused rather than
        // cut.
        if (pos_ != n_) return Fail(std::to_string(n_ - pos_) + " bytes follow the end of the stream");
        return Finish();
    }

    // After MessageEnd: every reference must have landed somewhere.
    bool Finish() {
        // Done this late because a reference may come before the object it names. The position is
        // put back to the reference, so the error points there and not to the end of the stream.
        for (const auto& [id, where] : references_) {
            if (graph_.objects.count(id) == 0) {
                pos_ = where;
                return Fail("reference to object " + std::to_string(id) + ", which the stream does not hold");
            }
        }
        for (const auto& [id, where] : libraryUses_) {
            if (graph_.libraries.count(id) == 0) {
                pos_ = where;
                return Fail("library " + std::to_string(id) + " is used but never defined");
            }
        }
        if (graph_.objects.count(graph_.rootId) == 0) {
            return Fail("the root object " + std::to_string(graph_.rootId) + " is not in the stream");
        }
        return true;
    }

    // Expects the type byte to be consumed already, as both callers do.
    bool Library() {
        int32_t id{};
        std::string name;
        if (!ObjectId(id, "a library id") || !Lps(name, "a library name")) return false;
        if (!graph_.libraries.emplace(id, std::move(name)).second) {
            return Fail("library id " + std::to_string(id) + " is used twice");
        }
        return true;
    }

    // Notes the position just behind the id, which callers have read by then. The check waits for
    // Finish, so a library may be defined after its first use.
    void UseLibrary(int32_t id) { libraryUses_.emplace_back(id, pos_); }

    // A record that makes an object (class, string, array). Its id goes to `id`.
    bool ObjectRecord(int depth, int32_t& id) {
        // Guards the call stack, since nested records are read by recursion. Depth grows by one
        // for each object written in place, in ValueRecord; the class and array methods pass it on
        // unchanged.
        if (depth > limits_.maxDepth) return Fail("records are nested too deeply");
        uint8_t code{};
        if (!U8(code, "a record")) return false;
        switch (static_cast<RecordType>(code)) {
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
                return ClassRecord(static_cast<RecordType>(code), depth, id);
            // A string is an object with an id of its own, so that several members can refer to
            // the same text.
            case RecordType::BinaryObjectString: {
                Object o;
                o.kind = Object::Kind::String;
                if (!ObjectId(o.id, "a string id") || !Lps(o.text, "a string")) return false;
                id = o.id;
                return AddObject(std::move(o));
            }
            case RecordType::ArraySinglePrimitive:
                return PrimitiveArrayRecord(id);
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString:
                return SingleValueArrayRecord(static_cast<RecordType>(code), depth, id);
            case RecordType::BinaryArray:
                return BinaryArrayRecord(depth, id);
            default:
                break;
        }
        // Steps back onto the type byte, so that the reported position is the record and not what
        // follows it.
        --pos_;
        if (const char* name = RecordName(code)) return Fail(std::string("unexpected ") + name + " record");
        return Fail("unknown record type " + std::to_string(code));
    }

    // A record that stands for a value: a null run, a reference, a boxed
    // primitive or an object written in place. Libraries may come first.
    bool ValueRecord(int depth, Slot& slot) {
        // Only a library record goes round again; the other cases return with the slot filled or
        // with a failure.
        for (;;) {
            const size_t start = pos_;
            uint8_t code{};
            if (!U8(code, "a value")) return false;
            switch (static_cast<RecordType>(code)) {
                case RecordType::BinaryLibrary:
                    if (!Library()) return false;
                    continue;
                case RecordType::ObjectNull:
                    slot.nulls = 1;
                    return true;
                case RecordType::ObjectNullMultiple256: {
                    uint8_t count{};
                    if (!U8(count, "a null run")) return false;
                    // Must fail, because nulls == 0 tells the caller that the slot holds a value,
                    // and it would store an empty one.
                    if (count == 0) return Fail("a run of 0 nulls");
                    slot.nulls = count;
                    return true;
                }
                // The same run with a four-byte count, for more than the 255 nulls that the short
                // form can hold.
                case RecordType::ObjectNullMultiple: {
                    uint32_t count{};
                    if (!Count(count, "a null run")) return false;
                    if (count == 0) return Fail("a run of 0 nulls");
                    slot.nulls = count;
                    return true;
                }
                case RecordType::MemberReference: {
                    int32_t id{};
                    if (!ObjectId(id, "a reference")) return false;
                    // Kept with the position of its type byte for Finish, as the target may not
                    // have been read yet.
                    references_.emplace_back(id, start);
                    slot.value.kind = Value::Kind::Reference;
                    slot.value.ref = id;
                    return true;
                }
                case RecordType::MemberPrimitiveTyped: {
                    Prim type{};
                    if (!PrimCode(type, "a boxed primitive")) return false;
                    if (type == Prim::Null || type == Prim::String) {
                        return Fail(std::string("a boxed primitive of type ") + PrimName(type));
                    }
                    return PrimValue(type, slot.value);
                }
                default: {
                    // What is left must be an object written in place. It goes into the graph like
                    // any other, and the slot gets a reference to its id, so callers see no
                    // difference from a MemberReference. It needs no entry in references_, since
                    // the object is known to exist by now.
                    pos_ = start;
                    int32_t id{};
                    if (!ObjectRecord(depth + 1, id)) return false;
                    slot.value.kind = Value::Kind::Reference;
                    slot.value.ref = id;
                    return true;
                }
            }
        }
    }

    bool MemberTypeInfo(ClassInfo& info, uint32_t count) {
        // One type byte per member, then the extra information in member order.
        if (count > Left()) return Truncated("the member types");
        // The test above bounds this: a member takes at least one type byte, so the count cannot
        // exceed the bytes left.
        info.memberTypes.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t code{};
            if (!U8(code, "the member types")) return false;
            if (code > 7) return Fail("member " + info.memberNames[i] + " has an unknown type " + std::to_string(code));
            info.memberTypes[i].type = static_cast<BinaryType>(code);
        }
        // Running count of primitive members, one entry longer than the list. Types primitive,
        // string, string, primitive give 0, 1, 1, 1, 2. ClassRecord can then test a null run with
        // one comparison: from member 1, a run of two compares 1 with 1 and passes, a run of three
        // compares 2 with 1 and fails.
        info.primitivesBefore.assign(count + 1, 0);
        for (uint32_t i = 0; i < count; ++i) {
            if (!AdditionalTypeInfo(info.memberTypes[i])) return false;
            info.primitivesBefore[i + 1] =
                info.primitivesBefore[i] + (info.memberTypes[i].type == BinaryType::Primitive ? 1 : 0);
        }
        return true;
    }

    // Serves class members and the element type of a BinaryArray alike. Types in the default
    // branch have nothing more on the wire, so reading anything for them would shift all that
    // follows.
    bool AdditionalTypeInfo(MemberType& t) {
        switch (t.type) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                if (!PrimCode(t.prim, "a member type")) return false;
                if (t.prim == Prim::Null || t.prim == Prim::String) {
                    return Fail(std::string("a primitive member type of ") + PrimName(t.prim));
                }
                return true;
            case BinaryType::SystemClass:
                return Lps(t.className, "a class name");
            case BinaryType::Class:
                if (!Lps(t.className, "a class name") || !I32(t.libraryId, "a library id")) return false;
                UseLibrary(t.libraryId);
                return true;
            default:
                return true;
        }
    }

    // Gets the class description first, either from an earlier object or from the record itself,
    // and then reads one value per member in the order of the names. The object joins the graph
    // only at the end.
    bool ClassRecord(RecordType type, int depth, int32_t& id) {
        Object o;
        o.kind = Object::Kind::Class;
        std::shared_ptr<const ClassInfo> shared;
        if (type == RecordType::ClassWithId) {
            int32_t metadataId{};
            if (!ObjectId(o.id, "an object id") || !I32(metadataId, "a metadata id")) return false;
            // Objects that reuse a class are entered in metadata_ too, so the id may name any
            // class object begun earlier, not just the one that spelled the class out.
            auto it = metadata_.find(metadataId);
            if (it == metadata_.end()) {
                return Fail("object " + std::to_string(o.id) + " reuses the class of object " +
                            std::to_string(metadataId) + ", which has not been read");
            }
            // All objects of the class share one read-only description instead of a copy each.
            shared = it->second;
        } else {
            auto info = std::make_shared<ClassInfo>();
            uint32_t count{};
            if (!ObjectId(o.id, "an object id") || !Lps(info->name, "a class name") ||
                !Count(count, "a member count")) {
                return false;
            }
            // A name takes at least its length byte, so a count above the bytes left is false and
            // is refused before the resize.
            if (count > Left()) return Truncated("the member names");
            info->memberNames.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                if (!Lps(info->memberNames[i], "a member name")) return false;
            }
            // The four spelled-out forms differ in two ways: whether member types follow the
            // names, and whether a library id closes the description. System classes carry no
            // library id.
            const bool typed = type == RecordType::SystemClassWithMembersAndTypes ||
                               type == RecordType::ClassWithMembersAndTypes;
            if (typed && !MemberTypeInfo(*info, count)) return false;
            if (type == RecordType::ClassWithMembers || type == RecordType::ClassWithMembersAndTypes) {
                if (!I32(info->libraryId, "a library id")) return false;
                UseLibrary(info->libraryId);
            }
            shared = std::move(info);
        }
        o.info = shared;
        id = o.id;
        // Known before its values: an object written in place inside its own
        // members may already reuse the class.
        if (!metadata_.emplace(o.id, shared).second) return Fail("object id " + std::to_string(o.id) + " is used twice");

        const ClassInfo& info = *shared;
        const uint32_t count = static_cast<uint32_t>(info.memberNames.size());
        // Without types each member comes as a value record, primitives included. A class with no
        // members also counts as untyped, but then the loop below does not run.
        const bool typed = !info.memberTypes.empty();
        // Room for the values at once. A class read just now took at least a
        // byte per name, so its count is bounded by the input; an object
        // reusing a class gets room for a few only, or many small records
        // could each claim the room of one large class.
        o.values.reserve(type == RecordType::ClassWithId ? std::min<uint32_t>(count, REUSED_CLASS_ROOM) : count);
        // Index of the member, not of the stored value. It only grows, which gives values the
        // rising order that Object::Member searches by.
        uint32_t i = 0;
        while (i < count) {
            // A member declared primitive is bare bytes with no record type in front, so sending
            // it through ValueRecord would take its first byte for a type.
            if (typed && info.memberTypes[i].type == BinaryType::Primitive) {
                Value v;
                if (!PrimValue(info.memberTypes[i].prim, v)) return false;
                o.values.emplace_back(i, std::move(v));
                ++i;
                continue;
            }
            Slot slot;
            if (!ValueRecord(depth, slot)) return false;
            if (slot.nulls > 0) {
                // Written as a subtraction because i plus a large run could wrap. It also has to
                // come before the next test, which uses i + nulls as an index.
                if (slot.nulls > count - i) return Fail("a null run covers more members than the class has");
                if (typed && info.primitivesBefore[i + slot.nulls] != info.primitivesBefore[i]) {
                    return Fail("a null run covers a primitive member");
                }
                // Skipped members leave no entry: with five members, a run of three at member 1
                // goes on with member 4.
                i += slot.nulls;
                continue;
            }
            o.values.emplace_back(i, std::move(slot.value));
            ++i;
        }
        return AddObject(std::move(o));
    }

    // Elements written in place, all of one fixed-size or text type.
    bool PrimitiveItems(Object& o, Prim type, uint32_t length) {
        o.kind = Object::Kind::PrimitiveArray;
        o.elementType = type;
        if (type == Prim::Null || type == Prim::String) {
            return Fail(std::string("an array of primitive type ") + PrimName(type));
        }
        const size_t size = PrimSize(type);
        if (size > 0) {
            // Multiplied in 64 bits, so a large length cannot wrap to a small size and pass. Once
            // it has passed, the same product is in range for the copy below.
            if (static_cast<uint64_t>(length) * size > Left()) {
                return Fail("an array of " + std::to_string(length) + " " + PrimName(type) +
                            " runs past the end of the stream");
            }
            // Fixed-size elements stay as the wire wrote them, lowest byte first; whoever reads
            // them has to decode them by elementType.
            o.raw.assign(p_ + pos_, p_ + pos_ + length * size);
            pos_ += length * size;
            return true;
        }
        // Char and Decimal: at least one byte each.
        if (length > Left()) return Truncated("an array");
        o.texts.resize(length);
        for (uint32_t i = 0; i < length; ++i) {
            Value v;
            if (!PrimValue(type, v)) return false;
            o.texts[i] = std::move(v.text);
        }
        return true;
    }

    // Elements as value records (nulls, references, boxed primitives, objects).
    bool RecordItems(Object& o, int depth, uint32_t length) {
        // Works like the loop in ClassRecord, with array positions for member indices, but
        // primitives come boxed here. Nothing is reserved for length, because it is not bounded by
        // the input: a null run of five bytes can cover millions of elements.
        o.kind = Object::Kind::ValueArray;
        uint32_t i = 0;
        while (i < length) {
            Slot slot;
            if (!ValueRecord(depth, slot)) return false;
            if (slot.nulls > 0) {
                // Again a subtraction, so that a huge run cannot wrap past the length.
                if (slot.nulls > length - i) return Fail("a null run covers more elements than the array has");
                i += slot.nulls;
                continue;
            }
            o.values.emplace_back(i, std::move(slot.value));
            ++i;
        }
        return true;
    }

    // The compact form for one dimension of primitives. The length comes before the element type
    // on the wire, so it can be checked against the input only in PrimitiveItems.
    bool PrimitiveArrayRecord(int32_t& id) {
        Object o;
        uint32_t length{};
        Prim type{};
        if (!ObjectId(o.id, "an array id") || !Count(length, "an array length") || !PrimCode(type, "an array")) {
            return false;
        }
        o.length = length;
        o.lengths = {static_cast<int32_t>(length)};
        if (!PrimitiveItems(o, type, length)) return false;
        id = o.id;
        return AddObject(std::move(o));
    }

    // One dimension of objects or strings. The two forms differ only in the element type noted
    // here; both have their elements read as value records.
    bool SingleValueArrayRecord(RecordType type, int depth, int32_t& id) {
        Object o;
        uint32_t length{};
        if (!ObjectId(o.id, "an array id") || !Count(length, "an array length")) return false;
        o.length = length;
        o.lengths = {static_cast<int32_t>(length)};
        o.elementInfo.type = type == RecordType::ArraySingleString ? BinaryType::String : BinaryType::Object;
        id = o.id;
        if (!RecordItems(o, depth, length)) return false;
        return AddObject(std::move(o));
    }

    // The general array form: shape, rank, one length per dimension, lower bounds for some shapes,
    // element type, then the elements as one flat run.
    bool BinaryArrayRecord(int depth, int32_t& id) {
        Object o;
        uint8_t arrayType{};
        int32_t rank{};
        if (!ObjectId(o.id, "an array id") || !U8(arrayType, "an array") || !I32(rank, "an array rank")) return false;
        if (arrayType > 5) return Fail("unknown array shape " + std::to_string(arrayType));
        o.arrayType = static_cast<BinaryArrayType>(arrayType);
        // Bounds the loops below, which run once per dimension.
        if (rank < 1 || rank > limits_.maxRank) return Fail("an array of rank " + std::to_string(rank));
        const bool single = o.arrayType == BinaryArrayType::Single || o.arrayType == BinaryArrayType::SingleOffset ||
                            o.arrayType == BinaryArrayType::Jagged || o.arrayType == BinaryArrayType::JaggedOffset;
        if (single && rank != 1) return Fail("a one-dimensional array of rank " + std::to_string(rank));
        // The product cannot overflow: it is at most 2^31 - 1 after each step, and so is the next
        // length, which keeps it below 2^62. Lengths 3 and 4 give 12 elements; a length of 0 makes
        // the array empty.
        uint64_t total = 1;
        for (int32_t r = 0; r < rank; ++r) {
            uint32_t length{};
            if (!Count(length, "an array length")) return false;
            o.lengths.push_back(static_cast<int32_t>(length));
            total *= length;
            if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
                return Fail("an array with more than 2^31 elements");
            }
        }
        // Only the offset shapes write lower bounds, and they come after all the lengths. For the
        // other shapes lowerBounds stays empty.
        if (o.arrayType == BinaryArrayType::SingleOffset || o.arrayType == BinaryArrayType::JaggedOffset ||
            o.arrayType == BinaryArrayType::RectangularOffset) {
            for (int32_t r = 0; r < rank; ++r) {
                int32_t bound{};
                if (!I32(bound, "an array lower bound")) return false;
                o.lowerBounds.push_back(bound);
            }
        }
        uint8_t code{};
        if (!U8(code, "an array element type")) return false;
        if (code > 7) return Fail("an array of unknown element type " + std::to_string(code));
        o.elementInfo.type = static_cast<BinaryType>(code);
        if (!AdditionalTypeInfo(o.elementInfo)) return false;
        // Fits, as the loop above has capped the total. For several dimensions, the indices in
        // values count through this flat total, and lengths keeps the shape.
        o.length = static_cast<uint32_t>(total);
        id = o.id;
        // Primitive elements are bare bytes, the others are value records, the same split as for
        // class members.
        if (o.elementInfo.type == BinaryType::Primitive) {
            if (!PrimitiveItems(o, o.elementInfo.prim, o.length)) return false;
        } else if (!RecordItems(o, depth, o.length)) {
            return false;
        }
        return AddObject(std::move(o));
    }

    // Borrowed from the caller and not freed here.
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    ReadLimits limits_;
    Graph graph_;
    // Filled before an object's members are read, so it can hold a class whose object is not in
    // the graph yet.
    std::unordered_map<int32_t, std::shared_ptr<const ClassInfo>> metadata_;
    std::vector<std::pair<int32_t, size_t>> references_;   // id, where
    std::vector<std::pair<int32_t, size_t>> libraryUses_;  // id, where
    // Empty means that nothing has failed so far; Fail relies on this to keep the first message.
    std::string error_;
    size_t failPos_ = 0;
};

}  // namespace

// The bytes are needed only during the call, because the graph holds copies of the text and array
// data. Each call has its own Reader, so nothing carries over from an earlier stream.
std::optional<Graph> Read(const uint8_t* data, size_t size, std::string* error, const ReadLimits& limits) {
    Reader reader(data, size, limits);
    return reader.Run(error);
}

}  // namespace qb::nrbf
