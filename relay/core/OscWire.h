#pragma once
// OSC datagrams in and out, with oscpack and no socket: a received datagram is split into its
// messages (a bundle's elements, nested bundles included) and each is read as a tracker message; an
// outgoing message is written either alone in an immediate bundle, as the tracker sends it, or plain.
//
// Received datagrams are outside input from the network: anything oscpack cannot parse, or a message
// of the tracker's vocabulary with the wrong arguments or a slot outside 1 to 16, is refused with a
// reason and never acted on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TrackerMessage.h"

namespace corvane::relay {

struct DecodedDatagram {
  std::vector<TrackerMessage> messages;  // in the order of the datagram
  std::string error;                     // non-empty: the whole datagram is refused
};

// With checkVocabulary false, only the OSC form is checked: a relay that passes messages through
// unchanged passes on whatever OSC a sender sends.
DecodedDatagram decodeDatagram(const char* data, std::size_t size, bool checkVocabulary = true);

// The message element's bytes (the plain form); an element taken from a received message is
// returned as it came.
std::string plainForm(const TrackerMessage& message);

// The message alone in an OSC bundle with time tag 1 (immediately), as the tracker sends it.
std::string bundledForm(const TrackerMessage& message);
std::string bundleAround(const std::string& element);

}  // namespace corvane::relay
