#include "editor/settings_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor {
namespace {

TEST(ReadBatch, LinesAsPrintWritesThem) {
  EXPECT_EQ(
      ReadBatch("sysop-name=A=B\narea-code=\n12=y", "-", true).values,
      (std::vector<GivenValue>{
          {"sysop-name", "A=B", 1}, {"area-code", "", 2}, {"12", "y", 3}}));
  // A CR stays in the value, for its field to refuse.
  EXPECT_EQ(ReadBatch("1=Bob\r\n", "-", true).values,
            (std::vector<GivenValue>{{"1", "Bob\r", 1}}));
  EXPECT_EQ(ReadBatch("", "-", true).values, std::vector<GivenValue>{});
  const struct {
    std::string text;
    std::string error;
  } faults[] = {
      {"1=a\nno equals sign\n", "f, line 2: not NAME=VALUE: 'no equals sign'"},
      {"1=a\n\n2=3\n", "f, line 2: not NAME=VALUE: ''"},
      {"=a\n", "f, line 1: not NAME=VALUE: '=a'"},
      {"x\x1b[2J\n", "f, line 1: not NAME=VALUE: 'x\\x1B[2J'"},
  };
  for (const auto& c : faults) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadBatch(c.text, "f", true).error, c.error);
  }
}

TEST(ReadBatch, OneJsonObjectAsPrintJsonWritesIt) {
  const std::string printed =
      "\n {\n"
      "  \"sysop-name\": \"Zo\\u00eb \\\"J\\\" \\\\ \\/\",\n"
      "  \"area-code\": \"\",\n"
      "  \"3\":\"y\"}\n\n";
  EXPECT_EQ(ReadBatch(printed, "-", true).error, "");
  EXPECT_EQ(
      ReadBatch(printed, "-", true).values,
      (std::vector<GivenValue>{{"sysop-name", "Zo\xc3\xab \"J\" \\ /", 3, true},
                               {"area-code", "", 4, true},
                               {"3", "y", 5, true}}));
  EXPECT_EQ(ReadBatch("{}", "-", true).values, std::vector<GivenValue>{});
  // A character beyond the first plane, as a pair; raw UTF-8 as it is.
  EXPECT_EQ(ReadBatch("{\"1\": \"\\ud83d\\ude00\xc3\xa9\"}", "-", true)
                .values.at(0)
                .value,
            "\xf0\x9f\x98\x80\xc3\xa9");
  const std::string bad = "f, line ";
  const std::string not_json = ": not one JSON object of strings: ";
  const struct {
    std::string text;
    std::string error;
  } faults[] = {
      {"{\"1\": 5}", "1" + not_json + "a string in double quotes was expected"},
      {"{\"1\": \"a\",\n\"2\" \"b\"}",
       "2" + not_json + "':' was expected after a name"},
      {"{\"1\": \"a\"\n\"2\": \"b\"}",
       "2" + not_json + "',' or '}' was expected"},
      {"{\"1\": \"a\"} x", "1" + not_json + "text follows the object's '}'"},
      {"{\"1\": \"a\"}{}", "1" + not_json + "text follows the object's '}'"},
      {"{\"1\": \"a", "1" + not_json + "a string never ends"},
      {"{\"1\": \"a\nb\"}",
       "1" + not_json + "a control byte stands unescaped in a string"},
      {"{\"1\": \"\\x41\"}",
       "1" + not_json + "a string holds an unknown escape"},
      {"{\"1\": \"\\u12\"}",
       "1" + not_json + "a \\u escape needs four hex digits"},
      {"{\"1\": \"\\ud83d\"}",
       "1" + not_json + "a \\u escape holds half a character"},
      {"{\"1\": \"\\ude00\"}",
       "1" + not_json + "a \\u escape holds half a character"},
      {"{\"1\": \"a\",}",
       "1" + not_json + "a string in double quotes was expected"},
      {"{", "1" + not_json + "a string in double quotes was expected"},
  };
  for (const auto& c : faults) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadBatch(c.text, "f", true).error, bad + c.error);
  }
}

}  // namespace
}  // namespace editor
