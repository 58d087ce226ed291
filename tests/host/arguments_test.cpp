/*
 * Checks which JSON values the typed readers of Args accept and which they refuse with an
 * ArgumentError. Each test is a table of cases: the JSON text of one argument and the value
 * expected, or nothing for a refusal. check runs a case through refusal, which builds the
 * arguments object, calls the reader and turns an ArgumentError into its text. Accepted cases
 * compare the value; refused ones require the error text to name the argument.
 */
#include "host/arguments.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvan::host {
namespace {

using nlohmann::json;
using testing::HasSubstr;

// `value_json` is the JSON text of argument "v"; nullopt leaves the key out.
json object_with(std::optional<std::string_view> value_json) {
  json object = json::object();
  object["other"] = 1;  // keys a command does not ask for are ignored
  if (value_json) object["v"] = json::parse(*value_json);
  return object;
}

std::string describe(std::optional<std::string_view> value_json) {
  return value_json ? "v=" + std::string(*value_json) : std::string("v absent");
}

// Runs `read` on argument "v"; the error text when it is refused.
template <typename T>
std::optional<std::string> refusal(std::optional<std::string_view> value_json,
                                   const std::function<T(const Args&)>& read,
                                   std::optional<T>* value = nullptr) {
  const json object = object_with(value_json);
  const Args args(object);
  try {
    // The value is stored only when read returns, so on a refusal the caller's optional keeps what
    // it held. Exceptions other than ArgumentError pass through and fail the test.
    T result = read(args);
    if (value) *value = std::move(result);
    return std::nullopt;
  } catch (const ArgumentError& error) {
    return std::string(error.what());
  }
}

template <typename T>
struct Case {
  // An absent key (nullopt) and the text "null" are different inputs: any accepts the second but
  // not the first.
  std::optional<std::string_view> value_json;
  std::optional<T> accepted;  // nullopt: refused
};

template <typename T>
void check(const Case<T>& c, const std::function<T(const Args&)>& read) {
  std::optional<T> value;
  const auto error = refusal<T>(c.value_json, read, &value);
  if (c.accepted) {
    EXPECT_EQ(error, std::nullopt) << describe(c.value_json);
    EXPECT_EQ(value, c.accepted) << describe(c.value_json);
  } else {
    // ASSERT and not EXPECT, since the error is dereferenced next.
    ASSERT_TRUE(error.has_value()) << describe(c.value_json) << " was accepted";
    // The page learns which argument was wrong.
    EXPECT_THAT(*error, HasSubstr("`v`")) << describe(c.value_json);
  }
}

TEST(Args, Text) {
  const Case<std::string> cases[] = {
      {R"("abc")", "abc"}, {R"("")", ""},    {R"("çalışma")", "çalışma"},
      {std::nullopt, {}},  {"null", {}},     {"5", {}},
      {"true", {}},        {R"(["a"])", {}}, {R"({"a": "b"})", {}},
  };
  for (const auto& c : cases) check<std::string>(c, [](const Args& a) { return a.text("v"); });
}

TEST(Args, Boolean) {
  const Case<bool> cases[] = {
      {"true", true}, {"false", false}, {std::nullopt, {}}, {"null", {}},
      {"1", {}},      {"0", {}},        {R"("true")", {}},  {"[]", {}},
  };
  for (const auto& c : cases) check<bool>(c, [](const Args& a) { return a.boolean("v"); });
}

TEST(Args, OptionalInteger) {
  using Value = std::optional<std::int64_t>;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Two layers of optional: Value{} means accepted with no number, while {} means refused. Absent
  // and null are accepted that way. The limits of int64 pass and one step beyond either is
  // refused, as are 2.0 and 1e3, whole numbers written as floating point.
  const Case<Value> cases[] = {
      {std::nullopt, Value{}},
      {"null", Value{}},
      {"0", Value{0}},
      {"42", Value{42}},
      {"-5", Value{-5}},
      {"9223372036854775807", Value{kMax}},
      {"-9223372036854775808", Value{kMin}},
      {"9223372036854775808", {}},
      {"18446744073709551615", {}},
      {"-9223372036854775809", {}},
      {"2.5", {}},
      {"2.0", {}},
      {"1e3", {}},
      {R"("5")", {}},
      {"true", {}},
      {"[1]", {}},
  };
  for (const auto& c : cases) {
    check<Value>(c, [](const Args& a) { return a.optional_integer("v"); });
  }
}

TEST(Args, UnsignedInteger) {
  // 9223372036854775808 is one above the int64 maximum and must still pass. 18446744073709551616
  // is one above the uint64 maximum and is refused. Unlike optional_integer, absent and null are
  // refused here.
  const Case<std::uint64_t> cases[] = {
      {"0", 0},
      {"7", 7},
      {"9223372036854775808", 9223372036854775808ull},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", {}},
      {"-1", {}},
      {"1.5", {}},
      {"1e3", {}},
      {"null", {}},
      {std::nullopt, {}},
      {R"("1")", {}},
  };
  for (const auto& c : cases) {
    check<std::uint64_t>(c, [](const Args& a) { return a.unsigned_integer("v"); });
  }
}

TEST(Args, AnyJsonValue) {
  // json(nullptr) is an accepted null, {} a refusal: only a missing key is an error for any.
  const Case<json> cases[] = {
      {"null", json(nullptr)},
      {"false", json(false)},
      {R"("x")", json("x")},
      {"[1, 2]", json::array({1, 2})},
      {R"({"a": {"b": null}})", json::parse(R"({"a": {"b": null}})")},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) check<json>(c, [](const Args& a) { return a.any("v"); });
}

}  // namespace
}  // namespace orvan::host
