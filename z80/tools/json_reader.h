// A small JSON reader for the single-instruction vector files: objects, arrays,
// numbers, strings, true, false and null, into a tree of json_value nodes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class json_kind { null_value, boolean, number, string, array, object };

struct json_value {
    json_kind kind = json_kind::null_value;
    double number = 0;
    std::string text;
    std::vector<json_value> items;                          // array elements
    std::vector<std::pair<std::string, json_value>> fields; // object members in file order

    const json_value *find(const char *key) const;          // member by name, or null
    int64_t as_int() const { return int64_t(number); }
};

// Parses a whole document; false (with a message) on malformed input.
bool json_parse(const std::string &input, json_value &out, std::string &error);
