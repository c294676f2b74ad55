// Schema matching of tool arguments. The recursion follows the schema, whose depth the catalogue
// fixes, so a deeply nested argument cannot drive it deeper than the schema goes.
#include "tabryn/mcp/arg_check.h"

#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/tool_catalogue.h"

namespace tabryn::mcp {

namespace {
using J = nlohmann::json;

// Returns a pointer into object, or null when object is not an object or lacks the key. The
// pointer is valid only while object is.
const J* member(const J& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The "type" field may be one name or a list of names; a list matches when any of its string
// entries does. A type field of any other JSON kind puts no limit on the value.
bool type_field_matches(const J& type, const J& value) {
  if (type.is_string()) return type_matches(type.get_ref<const std::string&>(), value);
  if (type.is_array()) {
    for (const J& t : type)
      if (t.is_string() && type_matches(t.get_ref<const std::string&>(), value)) return true;
    return false;
  }
  return true;
}

// Membership uses json_equal, so the value must equal an entry in stored type as well as in
// content.
bool in_enum(const J& values, const J& value) {
  for (const J& v : values)
    if (json_equal(v, value)) return true;
  return false;
}
}  // namespace

// Values of different stored types never compare equal, so an integer 1 and a float 1.0 differ, as
// do signed and unsigned integers.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!json_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Objects keep their keys sorted, so with equal sizes both walks meet the keys in the same
    // order, and any key mismatch means the key sets differ.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !json_equal(*ia, *ib)) return false;
    return true;
  }
  return a == b;
}

bool type_matches(std::string_view type, const nlohmann::json& value) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.is_boolean();
  if (type == "number") return value.is_number();
  if (type == "integer") return value.is_number_integer();  // signed or unsigned, never a double
  if (type == "string") return value.is_string();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  // An unknown type name accepts any value.
  return true;
}

// A schema that is not an object accepts everything. Here "type" is honoured only as a single
// string; a list of names is not checked.
bool schema_matches(const nlohmann::json& schema, const nlohmann::json& value) {
  if (!schema.is_object()) return true;
  if (const J* t = member(schema, "type"); t && t->is_string() && !type_matches(t->get_ref<const std::string&>(), value))
    return false;
  if (const J* e = member(schema, "enum"); e && e->is_array() && !in_enum(*e, value)) return false;
  // oneOf passes when at least one alternative matches; more than one match is accepted too.
  if (const J* one_of = member(schema, "oneOf"); one_of && one_of->is_array()) {
    bool any = false;
    for (const J& alt : *one_of) {
      if (schema_matches(alt, value)) {
        any = true;
        break;
      }
    }
    if (!any) return false;
  }
  if (value.is_object()) {
    if (const J* req = member(schema, "required"); req && req->is_array()) {
      for (const J& name : *req) {
        if (!name.is_string()) continue;
        const J* v = member(value, name.get_ref<const std::string&>());
        // A required member that is null counts as missing.
        if (v == nullptr || v->is_null()) return false;
      }
    }
    if (const J* props = member(schema, "properties"); props && props->is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        const J* sub = member(*props, it.key());
        // With "properties" present, a member the schema does not list rejects the whole object.
        // Null members skip their own sub-schema.
        if (sub == nullptr) return false;
        if (it->is_null()) continue;
        if (!schema_matches(*sub, *it)) return false;
      }
    }
    return true;
  }
  if (value.is_array()) {
    const J* items = member(schema, "items");
    // Without "items" any array passes; with it, every element must match.
    if (items == nullptr) return true;
    for (const J& v : value)
      if (!schema_matches(*items, v)) return false;
    return true;
  }
  return true;
}

// Returns the first problem as text. Required arguments are checked first, then each given
// argument for being known and for its type and enum. Only arguments whose schema has a oneOf,
// directly or on its items, are matched in full by schema_matches.
std::expected<void, std::string> check_arguments(std::string_view tool, const nlohmann::json& arguments) {
  // The catalogue never changes while the program runs, so it is built once for every check.
  static const J tools = tool_list();
  const J* found = nullptr;
  for (const J& t : tools) {
    if (t["name"].get_ref<const std::string&>() == tool) {
      found = &t;
      break;
    }
  }
  const std::string name(tool);
  if (found == nullptr) return std::unexpected("unknown tool `" + name + "`");
  const J& schema = (*found)["inputSchema"];
  // When arguments is not an object, every required argument counts as missing; with none required
  // it passes.
  const J* args_object = arguments.is_object() ? &arguments : nullptr;
  if (const J* req = member(schema, "required"); req && req->is_array()) {
    for (const J& r : *req) {
      if (!r.is_string()) continue;
      const std::string& key = r.get_ref<const std::string&>();
      const J* v = args_object ? member(*args_object, key) : nullptr;
      if (v == nullptr || v->is_null()) return std::unexpected(name + ": missing required argument `" + key + "`");
    }
  }
  if (args_object == nullptr) return {};
  const J* props = member(schema, "properties");
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const std::string& key = it.key();
    const J* prop = props ? member(*props, key) : nullptr;
    if (prop == nullptr) return std::unexpected(name + ": unknown argument `" + key + "`");
    if (const J* t = member(*prop, "type"); t && !type_field_matches(*t, *it))
      return std::unexpected(name + ": argument `" + key + "` must be of type " + json::to_compact_text(*t));
    if (const J* e = member(*prop, "enum"); e && e->is_array() && !in_enum(*e, *it))
      return std::unexpected(name + ": `" + key + "` must be one of " + json::to_compact_text(*e));
    const J* one_of = member(*prop, "oneOf");
    const J* items = member(*prop, "items");
    const J* items_one_of = items ? member(*items, "oneOf") : nullptr;
    // Example: a property with "items":{"oneOf":[...]} is matched in depth, while one with only
    // "type":"array" is checked by type alone.
    bool deep = (one_of && one_of->is_array()) || (items && items->is_object() && items_one_of && items_one_of->is_array());
    if (deep && !schema_matches(*prop, *it)) {
      const J* d = member(*prop, "description");
      // The message quotes the property's description, or null when it has none.
      return std::unexpected(name + ": argument `" + key + "` does not match the schema: " +
                             json::to_compact_text(d ? *d : J(nullptr)));
    }
  }
  return {};
}

}  // namespace tabryn::mcp
