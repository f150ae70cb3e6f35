/*
 * Turns a record into the Base64 text of a .NET binary serialization stream and back, and keeps
 * that text under a key of the preferences store. Saving runs from Serializer::Save through
 * EncodeSaveText and EncodeSaveStream to Base64Encode; loading goes back through DecodeSaveText,
 * Base64Decode and DecodeSaveStream, where RecordReader walks the parsed object graph. Both
 * directions follow the DataFields() table, which ties a member's name and kind to its place in
 * Data, so a change to how a kind is written needs its counterpart in the reader. Reading stops at
 * the first mismatch and gives std::nullopt.
 */
#include "record/serializer.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "engine/ports.h"
#include "record/data_fields.h"
#include "record/nrbf_reader.h"
#include "record/nrbf_writer.h"

namespace qb {

namespace {

using nrbf::Object;
using nrbf::Prim;
using nrbf::Value;

// The module that declares the record, under the name a game's script
// module usually has; a peer reading the stream looks the class "Data" up in
// a module of this name.
constexpr const char* LIBRARY_NAME = "Quobbel, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
// The record and its library take object ids 1 and 2; EncodeSaveStream numbers the texts, lists
// and arrays from 3 on, so no id is used twice.
constexpr int32_t RECORD_ID = 1;
constexpr int32_t LIBRARY_ID = 2;

// Any element but Boolean gets the Int32 name. The result refers to a static string and stays
// valid.
const std::string& ListTypeName(Prim element) {
    // Has to come first: both names below are built from it.
    static const std::string core = ", mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
    static const std::string ints = "System.Collections.Generic.List`1[[System.Int32" + core;
    static const std::string bools = "System.Collections.Generic.List`1[[System.Boolean" + core;
    return element == Prim::Boolean ? bools : ints;
}

// The type declared for a member here must match what EncodeSaveStream writes for the same kind,
// because the values follow the declaration without any type of their own.
nrbf::MemberType StreamType(FieldKind kind) {
    switch (kind) {
        case FieldKind::Double: return nrbf::PrimitiveMember(Prim::Double);
        case FieldKind::Int32: return nrbf::PrimitiveMember(Prim::Int32);
        case FieldKind::Single: return nrbf::PrimitiveMember(Prim::Single);
        case FieldKind::Bool: return nrbf::PrimitiveMember(Prim::Boolean);
        case FieldKind::Text: return nrbf::StringMember();
        case FieldKind::IntList: return nrbf::SystemClassMember(ListTypeName(Prim::Int32));
        case FieldKind::BoolList: return nrbf::SystemClassMember(ListTypeName(Prim::Boolean));
        case FieldKind::IntArray: return nrbf::PrimitiveArrayMember(Prim::Int32);
    }
    // Reached only by a kind that has no case above.
    return nrbf::ObjectMember();
}

// The spare room a list has after its entries were added one by one: the
// platform's list starts at 4 and doubles.
size_t ListCapacity(size_t size) {
    // An empty list gets an items array of length 0, not the first step of 4.
    if (size == 0) return 0;
    // For example 3 and 4 entries give 4, 5 entries give 8, and 9 give 16.
    size_t capacity = 4;
    while (capacity < size) capacity *= 2;
    return capacity;
}

// Room for a late game's stream (about 2.5 KB) in one allocation.
constexpr size_t STREAM_ROOM = 4096;

// An object still to be written after the record's members.
struct Pending {
    // A list needs two entries: the list object itself, then its items array, which has spare
    // room. IntArray is a bare array, written at its exact length.
    enum class What { IntList, BoolList, IntArray, IntItems, BoolItems };
    What what;
    // Already written into the stream as a reference by the time the entry is queued, so the
    // object must be written under this very id.
    int32_t id;
    // Both pointers borrow from the Data being encoded; the one that does not fit `what` stays
    // null.
    const std::vector<int32_t>* ints = nullptr;
    const std::vector<bool>* bools = nullptr;
};

// ----- reading -----

std::string Describe(const nrbf::Graph& graph, const Value& v) {
    // Only words error messages. A reference is followed one step, so the message tells what is
    // there and not merely that it is a reference.
    switch (v.kind) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Primitive: {
            const std::string name = nrbf::PrimName(v.prim);
            // The article goes by the first letter, capitals only: a name such as Int32 reads "an
            // Int32", Boolean reads "a Boolean".
            return (std::string("AEIOU").find(name[0]) != std::string::npos ? "an " : "a ") + name;
        }
        case Value::Kind::Reference:
            break;
    }
    const Object* o = graph.Find(v.ref);
    if (!o) return "a missing object";
    switch (o->kind) {
        case Object::Kind::String:
            return "a text";
        case Object::Kind::PrimitiveArray:
            return std::string("an array of ") + nrbf::PrimName(o->elementType);
        case Object::Kind::ValueArray:
            return "an array of objects";
        case Object::Kind::Class:
            return "an object of class " + o->info->name;
    }
    return "something else";
}

// The field of a member name; nullptr for a member of another layout. Every
// start looks up each of the record's names: one hash each instead of
// comparing each name with every field.
const DataField* FieldNamed(const std::string& name) {
    // Built on the first call. The keys and pointers refer into the DataFields() table instead of
    // copying it, so that table must stay in place as long as the program runs.
    static const std::unordered_map<std::string_view, const DataField*> byName = [] {
        std::unordered_map<std::string_view, const DataField*> fields;
        for (const DataField& f : DataFields()) fields.emplace(f.name, &f);
        return fields;
    }();
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// Fills one Data from a parsed graph. It keeps a reference to the graph and the caller's error
// pointer, so both must outlive it. Every failure ends the reading at once, which leaves the first
// reason in `error`.
class RecordReader {
public:
    RecordReader(const nrbf::Graph& graph, std::string* error) : graph_(graph), error_(error) {}

    std::optional<Data> Read() {
        const Object* root = graph_.Find(graph_.rootId);
        if (root->kind != Object::Kind::Class) {
            // A made-up reference to the root lets Describe word the message, for example "the
            // stream holds a text, not a Data".
            Value v;
            v.kind = Value::Kind::Reference;
            v.ref = graph_.rootId;
            return Fail("the stream holds " + Describe(graph_, v) + ", not a Data");
        }
        if (root->info->name != "Data") return Fail("the stream holds a " + root->info->name + ", not a Data");

        // Members the stream lacks keep the value given here, and so do texts, lists and arrays
        // stored as null.
        Data d = Data::Zero();
        std::array<bool, DATA_FIELD_COUNT> seen{};  // by index into DataFields()
        size_t expected = 0;                         // the index looked at first for the next name
        const auto& names = root->info->memberNames;
        // Stands in for a member that is named in the class but has no entry in root->values.
        const Value none;
        size_t next = 0;  // into root->values, which is by member index
        for (uint32_t i = 0; i < names.size(); ++i) {
            const Value* value = &none;
            while (next < root->values.size() && root->values[next].first < i) ++next;
            // The values are sparse and in rising member order, so `next` only moves forward. With
            // entries for members 0 and 2, `next` already stands at the entry of 2 when i is 1;
            // the indexes differ and member 1 gets `none`.
            if (next < root->values.size() && root->values[next].first == i) value = &root->values[next].second;

            // Streams hold the members in declaration order, some perhaps
            // left out or added: the field after the last one found is
            // nearly always the one, and costs no hashing.
            const DataField* field =
                expected < DATA_FIELD_COUNT && names[i] == DataFields()[expected].name ? &DataFields()[expected]
                                                                                        : FieldNamed(names[i]);
            if (!field) continue;  // a member of another layout: dropped
            // The subtraction works because both ways of finding a field point into the same
            // table.
            const size_t index = static_cast<size_t>(field - DataFields().data());
            // Only known names are checked; a repeated unknown name has been dropped before this.
            if (seen[index]) return Fail("member " + names[i] + " appears twice");
            seen[index] = true;
            // A dropped name leaves `expected` alone. With fields A, B, C and stream names A, X,
            // B, the lookup of X finds nothing and B still matches at index 1 without hashing.
            expected = index + 1;
            // The failing step has already set the error.
            if (!Member(*field, *value, d)) return std::nullopt;
        }
        return d;
    }

private:
    // Returns std::nullopt so that Read can pass it straight on; the helpers with other result
    // types ignore it. A null `error` is allowed and the reason is then lost.
    std::nullopt_t Fail(const std::string& what) {
        if (error_) *error_ = what;
        return std::nullopt;
    }
    // The result is false in every case, so a caller can report and leave in one statement.
    bool Wrong(const DataField& f, const char* expected, const Value& v) {
        Fail(std::string("member ") + f.name + ": expected " + expected + ", found " + Describe(graph_, v));
        return false;
    }

    // The object a reference stands for, refusing one that leads back to the
    // record itself or to the object that refers to it.
    const Object* Target(const DataField& f, const Value& v, int32_t from) {
        // `from` is 0 when the record's own member refers, and the list's id when a list refers to
        // its items. Reading goes no deeper than record, list, items, so these two comparisons
        // cover every way back.
        if (v.ref == graph_.rootId || v.ref == from) {
            Fail(std::string("member ") + f.name + ": a reference cycle (object " + std::to_string(v.ref) +
                 " refers back to itself)");
            return nullptr;
        }
        return graph_.Find(v.ref);
    }

    // Types must match exactly: an Int32 found in a Double field is refused, not converted. The
    // slot in `d` is written only after the checks for its kind have passed.
    bool Member(const DataField& f, const Value& v, Data& d) {
        switch (f.kind) {
            case FieldKind::Double:
                if (!v.IsPrimitive(Prim::Double)) return Wrong(f, "a Double", v);
                f.Of<double>(d) = v.AsDouble();
                return true;
            case FieldKind::Int32:
                if (!v.IsPrimitive(Prim::Int32)) return Wrong(f, "an Int32", v);
                f.Of<int32_t>(d) = v.AsInt32();
                return true;
            case FieldKind::Single:
                if (!v.IsPrimitive(Prim::Single)) return Wrong(f, "a Single", v);
                f.Of<float>(d) = v.AsSingle();
                return true;
            case FieldKind::Bool:
                if (!v.IsPrimitive(Prim::Boolean)) return Wrong(f, "a Boolean", v);
                f.Of<bool>(d) = v.AsBool();
                return true;
            case FieldKind::Text: {
                auto& out = f.Of<std::optional<std::string>>(d);
                // Null is a valid absent text and leaves the slot as Data::Zero() made it.
                if (v.kind == Value::Kind::Null) return true;
                if (v.kind != Value::Kind::Reference) return Wrong(f, "a text", v);
                const Object* o = Target(f, v, 0);
                if (!o) return false;
                if (o->kind != Object::Kind::String) return Wrong(f, "a text", v);
                out = o->text;
                return true;
            }
            case FieldKind::IntArray: {
                if (v.kind == Value::Kind::Null) return true;
                const Object* items = Items(f, v, Prim::Int32, 0, "an array of Int32");
                if (!items) return false;
                // A bare array has no separate entry count, so its whole length is taken, unlike
                // the items of a list.
                f.Of<std::optional<std::vector<int32_t>>>(d) = Ints(*items, items->length);
                return true;
            }
            case FieldKind::IntList:
            case FieldKind::BoolList:
                return List(f, v, d);
        }
        return false;
    }

    // Finds the array behind a reference, for bare arrays as well as for a list's items;
    // `expected` serves the message only. On nullptr the caller just returns false.
    const Object* Items(const DataField& f, const Value& v, Prim element, int32_t from, const char* expected) {
        if (v.kind != Value::Kind::Reference) {
            Wrong(f, expected, v);
            return nullptr;
        }
        const Object* o = Target(f, v, from);
        if (!o) return nullptr;
        // The element type has to be settled here, because the callers then index the raw bytes by
        // that type's size: four per Int32, one per Boolean.
        if (o->kind != Object::Kind::PrimitiveArray || o->elementType != element || !o->IsSimpleArray()) {
            Wrong(f, expected, v);
            return nullptr;
        }
        return o;
    }

    // `count` must not exceed the array's length; List checks that before calling, and the bare
    // array passes the length itself.
    static std::vector<int32_t> Ints(const Object& items, uint32_t count) {
        std::vector<int32_t> out(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* b = items.raw.data() + 4 * static_cast<size_t>(i);
            // Putting the bytes together low byte first gives the same result on every host and
            // needs no alignment: 2C 01 00 00 becomes 44 + 256 = 300, and FF FF FF FF becomes -1
            // after the cast.
            const uint32_t u = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
            out[i] = static_cast<int32_t>(u);
        }
        return out;
    }

    // A list: an object with the items array and the entry count.
    bool List(const DataField& f, const Value& v, Data& d) {
        if (v.kind == Value::Kind::Null) return true;
        const bool ofBool = f.kind == FieldKind::BoolList;
        const char* expected = ofBool ? "a list of Boolean" : "a list of Int32";
        if (v.kind != Value::Kind::Reference) return Wrong(f, expected, v);
        const Object* list = Target(f, v, 0);
        if (!list) return false;
        // A list is recognised by its two members, not by its class name. Its _version is not
        // read.
        const Value* items = list->kind == Object::Kind::Class ? list->Member("_items") : nullptr;
        const Value* size = list->kind == Object::Kind::Class ? list->Member("_size") : nullptr;
        if (!items || !size) return Wrong(f, expected, v);
        // The sign is tested before the cast below, where -1 would turn into 4294967295 entries.
        if (!size->IsPrimitive(Prim::Int32) || size->AsInt32() < 0) {
            Fail(std::string("member ") + f.name + ": the list's _size is " + Describe(graph_, *size) +
                 (size->IsPrimitive(Prim::Int32) ? " below 0" : ""));
            return false;
        }
        const uint32_t count = static_cast<uint32_t>(size->AsInt32());
        const Prim element = ofBool ? Prim::Boolean : Prim::Int32;
        const Object* array = nullptr;
        // Null items are accepted for an empty list only. `array` then stays null, which the code
        // after this branch relies on `count` being 0 for.
        if (items->kind == Value::Kind::Null) {
            if (count != 0) {
                Fail(std::string("member ") + f.name + ": a list of " + std::to_string(count) +
                     " entries without items");
                return false;
            }
        } else {
            // Passing the list's id makes an items reference that leads back to the list fail as a
            // cycle.
            array = Items(f, *items, element, list->id, ofBool ? "a list of Boolean items" : "a list of Int32 items");
            if (!array) return false;
            // A count below the length is normal, since the rest is spare room: a list of 5
            // entries in an array of 8 yields the first 5.
            if (count > array->length) {
                Fail(std::string("member ") + f.name + ": the list says " + std::to_string(count) +
                     " entries but holds " + std::to_string(array->length));
                return false;
            }
        }
        if (ofBool) {
            std::vector<bool> out(count);
            // With a null `array` the count is 0, so the loop never touches it. Any byte other
            // than 0 reads as true.
            for (uint32_t i = 0; i < count; ++i) out[i] = array->raw[i] != 0;
            f.Of<std::optional<std::vector<bool>>>(d) = std::move(out);
        } else {
            // Null items give a list that is present but empty, which differs from the absent list
            // of a null member.
            f.Of<std::optional<std::vector<int32_t>>>(d) = array ? Ints(*array, count) : std::vector<int32_t>{};
        }
        return true;
    }

    const nrbf::Graph& graph_;
    std::string* error_;
};

// A character's position is its 6-bit value, for encoding and for the table below alike.
constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character of the alphabet; NOT_BASE64 for every other
// byte. Every start decodes a few thousand characters: one look-up each
// instead of a chain of range tests.
constexpr uint8_t NOT_BASE64 = 0xFF;
constexpr std::array<uint8_t, 256> BASE64_VALUES = [] {
    std::array<uint8_t, 256> values{};
    values.fill(NOT_BASE64);
    // The 64 characters alone are entered; the string's closing zero byte is not, and neither is
    // "=", which Base64Decode handles by itself.
    for (uint8_t v = 0; v < 64; ++v) values[static_cast<unsigned char>(BASE64_ALPHABET[v])] = v;
    return values;
}();

// The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative index.
uint8_t Base64Value(char c) { return BASE64_VALUES[static_cast<unsigned char>(c)]; }

// A fixed set instead of std::isspace, which depends on the locale and is undefined for negative
// char values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// The stream is the header, the library, the record with its member values in place, then the
// queued lists and arrays, then the end mark. Simple values and texts go in directly; a list or
// array leaves a reference behind and is written later under the id promised there.
Bytes EncodeSaveStream(const Data& data) {
    // The record's layout is the same in every save: made once.
    static const std::vector<nrbf::MemberDecl> members = [] {
        std::vector<nrbf::MemberDecl> decls;
        for (const DataField& f : DataFields()) decls.push_back({f.name, StreamType(f.kind)});
        return decls;
    }();
    nrbf::Writer w;
    w.Reserve(STREAM_ROOM);
    w.Header(RECORD_ID);
    w.Library(LIBRARY_ID, LIBRARY_NAME);
    // Only values follow from here, without names. The first loop must therefore run over
    // DataFields() in the same order in which `members` was built.
    w.ClassWithMembersAndTypes(RECORD_ID, "Data", members, LIBRARY_ID);

    int32_t nextId = LIBRARY_ID + 1;
    // Written in the order they were met; a list's items array joins the
    // end of the queue when the list is written.
    std::vector<Pending> pending;
    // One field queues at most two entries, a list and its items, so this room suffices.
    pending.reserve(2 * DATA_FIELD_COUNT);
    for (const DataField& f : DataFields()) {
        switch (f.kind) {
            case FieldKind::Double: w.F64(f.Of<double>(data)); break;
            case FieldKind::Int32: w.I32(f.Of<int32_t>(data)); break;
            case FieldKind::Single: w.F32(f.Of<float>(data)); break;
            case FieldKind::Bool: w.Bool(f.Of<bool>(data)); break;
            case FieldKind::Text: {
                const auto& text = f.Of<std::optional<std::string>>(data);
                if (text && nrbf::IsValidUtf8(*text)) {
                    w.ObjectString(nextId++, *text);
                } else if (text) {
                    // The reader refuses text that is not UTF-8; a save must
                    // never be written that the game cannot read back.
                    w.ObjectString(nextId++, nrbf::ToValidUtf8(*text));
                } else {
                    // Absent only: an empty text is written as a text of length 0, and an empty
                    // list as an object of size 0, so the difference survives a round trip.
                    w.Null();
                }
                break;
            }
            case FieldKind::IntList:
            case FieldKind::IntArray: {
                const auto& ints = f.Of<std::optional<std::vector<int32_t>>>(data);
                if (!ints) {
                    w.Null();
                    break;
                }
                // The reference uses the id before `nextId++` below takes it, so both carry the
                // same number.
                w.Reference(nextId);
                Pending p{f.kind == FieldKind::IntList ? Pending::What::IntList : Pending::What::IntArray, nextId++};
                // Points into `data` itself, not at a local copy, so it still holds in the second
                // loop.
                p.ints = &*ints;
                pending.push_back(p);
                break;
            }
            case FieldKind::BoolList: {
                const auto& bools = f.Of<std::optional<std::vector<bool>>>(data);
                if (!bools) {
                    w.Null();
                    break;
                }
                w.Reference(nextId);
                Pending p{Pending::What::BoolList, nextId++};
                p.bools = &*bools;
                pending.push_back(p);
                break;
            }
        }
    }

    // 0 means that no list of this element type has been written yet; real ids start at 3.
    int32_t firstIntList = 0, firstBoolList = 0;
    // The queue grows while it is walked, so the size is read anew each turn. Two lists with ids 3
    // and 4 put their items behind both, as 5 and 6.
    for (size_t next = 0; next < pending.size(); ++next) {
        const Pending p = pending[next];  // a copy: push_back below may move the queue
        switch (p.what) {
            case Pending::What::IntList:
            case Pending::What::BoolList: {
                const bool ofBool = p.what == Pending::What::BoolList;
                int32_t& first = ofBool ? firstBoolList : firstIntList;
                const Prim element = ofBool ? Prim::Boolean : Prim::Int32;
                // The first list of an element type carries the class description, later ones only
                // point to it: of two Int32 lists with ids 3 and 4, the second is written as id 4
                // with the class of 3.
                if (first == 0) {
                    first = p.id;
                    w.SystemClassWithMembersAndTypes(p.id, ListTypeName(element),
                                                     {{"_items", nrbf::PrimitiveArrayMember(element)},
                                                      {"_size", nrbf::PrimitiveMember(Prim::Int32)},
                                                      {"_version", nrbf::PrimitiveMember(Prim::Int32)}});
                } else {
                    w.ClassWithId(p.id, first);
                }
                const int32_t size = static_cast<int32_t>(ofBool ? p.bools->size() : p.ints->size());
                // The values must follow the declared order: _items, _size, _version.
                w.Reference(nextId);
                Pending items{ofBool ? Pending::What::BoolItems : Pending::What::IntItems, nextId++, p.ints, p.bools};
                pending.push_back(items);
                w.I32(size);
                w.I32(size);  // as built: one change per entry added
                break;
            }
            case Pending::What::IntArray:
                // Exactly the entries and no spare room, since a bare array's length is its entry
                // count.
                w.ArraySinglePrimitive(p.id, static_cast<int32_t>(p.ints->size()), Prim::Int32);
                for (int32_t v : *p.ints) w.I32(v);
                break;
            case Pending::What::IntItems: {
                const size_t capacity = ListCapacity(p.ints->size());
                w.ArraySinglePrimitive(p.id, static_cast<int32_t>(capacity), Prim::Int32);
                for (int32_t v : *p.ints) w.I32(v);
                // The array was announced with `capacity` entries, so that many must follow: 5
                // entries have a capacity of 8 and get three zeros.
                for (size_t i = p.ints->size(); i < capacity; ++i) w.I32(0);
                break;
            }
            case Pending::What::BoolItems: {
                const size_t capacity = ListCapacity(p.bools->size());
                w.ArraySinglePrimitive(p.id, static_cast<int32_t>(capacity), Prim::Boolean);
                for (bool v : *p.bools) w.Bool(v);
                for (size_t i = p.bools->size(); i < capacity; ++i) w.Bool(false);
                break;
            }
        }
    }
    w.MessageEnd();
    return w.Take();
}

// Fails in two stages: bytes that do not parse get the prefix below, while a parsed stream with
// the wrong content gets RecordReader's own message.
std::optional<Data> DecodeSaveStream(const Bytes& stream, std::string* error) {
    std::string why;
    std::optional<nrbf::Graph> graph = nrbf::Read(stream.data(), stream.size(), &why);
    if (!graph) {
        if (error) *error = "not a readable save stream: " + why;
        return std::nullopt;
    }
    // The graph lives until the reading is done, and the Data holds copies of its texts and
    // numbers.
    return RecordReader(*graph, error).Read();
}

std::string Base64Encode(const Bytes& bytes) {
    // Rounds up to whole groups: 0 bytes give 0 characters, 1 to 3 give 4, and 4 give 8. Filling
    // with "=" first means the tail below only has to write its data characters.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    // Plain pointers: a store through a char pointer could otherwise change
    // the vector's own fields, and the compiler would reload them per byte.
    const uint8_t* in = bytes.data();
    const size_t size = bytes.size();
    char* o = out.data();
    size_t i = 0;
    // Written as a sum because `size - 3` would wrap around for fewer than three bytes.
    for (; i + 3 <= size; i += 3) {
        // Three bytes make 24 bits, cut into four sixes: 77, 97, 110 become 19, 22, 5, 46, which
        // is "TWFu".
        const uint32_t v = (static_cast<uint32_t>(in[i]) << 16) | (static_cast<uint32_t>(in[i + 1]) << 8) | in[i + 2];
        o[0] = BASE64_ALPHABET[(v >> 18) & 63];
        o[1] = BASE64_ALPHABET[(v >> 12) & 63];
        o[2] = BASE64_ALPHABET[(v >> 6) & 63];
        o[3] = BASE64_ALPHABET[v & 63];
        o += 4;
    }
    const size_t rest = size - i;
    if (rest > 0) {
        // The missing bytes count as zero bits. The single byte 77 gives 19 and 16, so the text is
        // "TQ==".
        uint32_t v = static_cast<uint32_t>(in[i]) << 16;
        if (rest == 2) v |= static_cast<uint32_t>(in[i + 1]) << 8;
        *o++ = BASE64_ALPHABET[(v >> 18) & 63];
        *o++ = BASE64_ALPHABET[(v >> 12) & 63];
        if (rest == 2) *o = BASE64_ALPHABET[(v >> 6) & 63];  // else the padding stays
    }
    return out;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
    // Blanks inside the text are not skipped; DecodeSaveText trims the ends before calling.
    if (text.size() % 4 != 0) return std::nullopt;
    // Must come before the subtraction below, which would wrap around for an empty text.
    if (text.empty()) return Bytes{};
    // Every group but the last holds four characters of the alphabet and
    // three bytes; only the last may end in padding.
    const size_t whole = text.size() - 4;
    // Sized as if the last group were full; the padding is cut off at the end. Eight characters
    // give 6 bytes at first.
    Bytes out(whole / 4 * 3 + 3);
    const char* in = text.data();
    uint8_t* o = out.data();
    for (size_t i = 0; i < whole; i += 4) {
        const uint32_t a = Base64Value(in[i]), b = Base64Value(in[i + 1]), c = Base64Value(in[i + 2]),
                       d = Base64Value(in[i + 3]);
        // One test covers four characters, as values up to 63 use six bits and 0xFF sets the two
        // above. Padding in an earlier group is refused here too.
        if ((a | b | c | d) > 63) return std::nullopt;  // NOT_BASE64 has bits that no value has
        const uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<uint8_t>(bits >> 16);
        o[1] = static_cast<uint8_t>(bits >> 8);
        o[2] = static_cast<uint8_t>(bits);
        o += 3;
    }

    uint32_t v[4];
    int padding = 0;
    for (size_t k = 0; k < 4; ++k) {
        const char c = in[whole + k];
        // "=" counts as padding in the last two places only. In the first two it goes to the
        // look-up and is refused, since a group needs two characters for one byte.
        if (c == '=' && k >= 2) {
            ++padding;
            v[k] = 0;
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after "="
        v[k] = Base64Value(c);
        if (v[k] == NOT_BASE64) return std::nullopt;
    }
    // "TQ==" gives 0x4D0000, so the byte is 77 and the rest is zero. "TR==" gives 0x4D1000 and is
    // refused below, though its first byte is the same.
    const uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // The bits after the last byte must be zero: one text per stream.
    if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) return std::nullopt;
    o[0] = static_cast<uint8_t>(bits >> 16);
    if (padding < 2) o[1] = static_cast<uint8_t>(bits >> 8);
    if (padding < 1) o[2] = static_cast<uint8_t>(bits);
    out.resize(out.size() - static_cast<size_t>(padding));
    return out;
}

std::string EncodeSaveText(const Data& data) { return Base64Encode(EncodeSaveStream(data)); }

std::optional<Data> DecodeSaveText(const std::string& text, std::string* error) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    // The view borrows from `text` without copying. If only blanks were there, it is empty,
    // decodes to no bytes and is left to DecodeSaveStream to judge.
    std::optional<Bytes> bytes = Base64Decode(std::string_view(text).substr(begin, end - begin));
    if (!bytes) {
        if (error) *error = "the save text is not Base64";
        return std::nullopt;
    }
    return DecodeSaveStream(*bytes, error);
}

void Serializer::Save(Prefs& prefs, const std::string& key, const Data& item) {
    // The text is complete before the store is touched, so an exception during encoding leaves the
    // earlier save in place.
    prefs.SetString(key, EncodeSaveText(item));
    prefs.Flush();  // a store that cannot flush says so in its own log
}

std::optional<Data> Serializer::Load(const Prefs& prefs, const std::string& key, std::string* error) {
    // Only a missing key means a new game. A stored text that cannot be read gives std::nullopt
    // instead, so the caller can tell the two apart, and nothing in the store is changed.
    if (!prefs.HasKey(key)) return Data::New();
    return DecodeSaveText(prefs.GetString(key), error);
}

std::string SpareKey(const Prefs& prefs, const std::string& prefix, const DateTime& when) {
    const std::string base = prefix + when.ToCompactStamp();
    std::string key = base;
    // The key is looked for but not reserved: two calls within the same second return the same key
    // unless something was stored under it in between.
    for (int n = 2; prefs.HasKey(key); ++n) key = base + "_" + std::to_string(n);
    return key;
}

}  // namespace qb
