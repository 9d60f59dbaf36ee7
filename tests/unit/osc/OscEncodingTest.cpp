// The exact datagram bytes of each message the tracker sends, written out by hand from the OSC 1.0
// layout: bundle tag, time tag 1, element size, then address, type tags and arguments.
#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "OscEncoding.h"

namespace {

// Groups the digits by four bytes, the unit OSC aligns to, so that each group in an expected
// string is one aligned word.
std::string hexOf(const char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    // Plain char may be signed: without the cast a byte such as 0xc3 could become negative and
    // index outside the digits. As unsigned it gives 12 and 3, "c3".
    const auto byte = static_cast<uint8_t>(data[i]);
    if (i > 0 && i % 4 == 0) hex += ' ';
    hex += digits[byte >> 4];
    hex += digits[byte & 0xf];
  }
  return hex;
}

ofxOscMessage messageOf(const std::string& address, const std::vector<ofxOscArg>& args) {
  ofxOscMessage message;
  message.setAddress(address);
  for (const ofxOscArg& arg : args) {
    if (const auto* i = std::get_if<int32_t>(&arg)) {
      message.addIntArg(*i);
    } else {
      // Whatever is not an int32_t must be a float; std::get throws for any other alternative.
      message.addFloatArg(std::get<float>(arg));
    }
  }
  return message;
}

std::string encodedHex(const ofxOscMessage& message) {
  std::vector<char> buffer(16384);
  // The buffer is larger than the datagram, so only the returned number of bytes is turned into
  // hex.
  const std::size_t size = corvane::osc::encodeBundledMessage(message, buffer.data(), buffer.size());
  return hexOf(buffer.data(), size);
}

struct EncodingCase {
  const char* name;
  std::string address;
  std::vector<ofxOscArg> args;
  // The bytes after kBundleHead, beginning with the element size.
  const char* hex;
};

// Every row starts with "#bundle\0" and the time tag 1 (immediately).
const char* const kBundleHead = "2362756e 646c6500 00000000 00000001 ";

// The element size counts what follows it. For "/birth" that is 8 address bytes, 4 for the type
// tags and 4 for the integer: 16, or 0x10. For "/track" it is 8, then 12 for a comma and eight
// tags with padding, then 8 arguments of 4 bytes: 52, or 0x34.
const EncodingCase kCases[] = {
    {"Birth3", "/birth", {int32_t{3}}, "00000010 2f626972 74680000 2c690000 00000003"},
    // Nine address characters: a zero byte and two padding zeros make 12.
    {"Randinit16", "/randinit", {int32_t{16}}, "00000014 2f72616e 64696e69 74000000 2c690000 00000010"},
    {"Start3", "/start", {int32_t{3}}, "00000010 2f737461 72740000 2c690000 00000003"},
    {"Death3", "/death", {int32_t{3}}, "00000010 2f646561 74680000 2c690000 00000003"},
    // Slot 2, floor x -250.5, floor z 1200.25, spans 1000, 2000, -3, 4, size 123456.
    {"Track",
     "/track",
     {int32_t{2}, -250.5f, 1200.25f, int32_t{1000}, int32_t{2000}, int32_t{-3}, int32_t{4}, int32_t{123456}},
     "00000034 2f747261 636b0000 2c696666 69696969 69000000 "
     "00000002 c37a8000 44960800 000003e8 000007d0 fffffffd 00000004 0001e240"},
    // No arguments still carries the comma of the type tag string.
    {"NoArguments", "/x", {}, "00000008 2f780000 2c000000"},
};

// GoogleTest finds this through the argument's namespace and uses it to show the parameter by name
// instead of as raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, GivesTheExactDatagramBytes) {
  const EncodingCase& c = GetParam();
  EXPECT_EQ(encodedHex(messageOf(c.address, c.args)), std::string(kBundleHead) + c.hex);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, EncodingTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bundle head takes 16 bytes and the element size 4, so "/birth" comes to 20 + 16 = 36. The
// address "/randinit" needs 12 bytes instead of 8, which gives 40, and "/track" has 20 + 52 = 72.
// Argument values do not change a size.
TEST(Encoding, CatalogueMessagesHaveTheirDatagramSizes) {
  std::vector<char> buffer(16384);
  const auto sizeOf = [&buffer](const ofxOscMessage& m) {
    return corvane::osc::encodeBundledMessage(m, buffer.data(), buffer.size());
  };
  EXPECT_EQ(sizeOf(messageOf("/birth", {int32_t{1}})), 36u);
  EXPECT_EQ(sizeOf(messageOf("/randinit", {int32_t{1}})), 40u);
  EXPECT_EQ(sizeOf(messageOf("/start", {int32_t{1}})), 36u);
  EXPECT_EQ(sizeOf(messageOf("/death", {int32_t{1}})), 36u);
  EXPECT_EQ(sizeOf(messageOf("/track", {int32_t{1}, 0.0f, 0.0f, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{0},
                                        int32_t{0}})),
            72u);
}

// Together with the next test this pins the limit: 36 bytes are enough, 35 are not.
TEST(Encoding, FillsABufferOfExactlyTheDatagramSize) {
  std::vector<char> buffer(36);
  EXPECT_EQ(corvane::osc::encodeBundledMessage(messageOf("/birth", {int32_t{3}}), buffer.data(), buffer.size()),
            36u);
}

// Too little room must end in an exception, never in a shortened datagram that a caller could
// send.
TEST(Encoding, RefusesABufferOneByteTooSmall) {
  std::vector<char> buffer(35);
  EXPECT_THROW(corvane::osc::encodeBundledMessage(messageOf("/birth", {int32_t{3}}), buffer.data(), buffer.size()),
               osc::OutOfBufferMemoryException);
}

}  // namespace
