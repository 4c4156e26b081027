/*
 * Makes up what a --fixture run shows: the lists of paired and nearby computers, and the reports
 * of a session that never takes place. Everything but the session's host name is fixed here. The
 * «Office iMac» links the two parts, as its key is used both for the entry on the network and for
 * the ticket of a pairing.
 */
#include "app/fixture.h"

#include "p2p/secret_key.h"
#include "proto/ticket.h"

namespace velmorak::app {
namespace {

// The page's own fixture script knows the same four keys and names.
HostEntry sample_host(std::string_view digits, std::string name) {
  std::string key;
  // Four digits taken 16 times make 64 characters, the length of a 32-byte key in hexadecimal.
  for (int i = 0; i < 16; ++i) key += digits;
  return {std::move(key), std::move(name)};
}

// Any valid key serves, since nobody ever dials it.
proto::EndpointAddr office_imac() { return {.id = p2p::SecretKey({}).id()}; }

}  // namespace

HostLists fixture_hosts(bool first) {
  const viewer::LanHost office{describe(office_imac().id), "Office iMac"};
  if (first) return {{}, {office}};

  const std::vector paired{
      sample_host("3a7f", "MacBook Pro"), sample_host("4a7f", "Studio Mac Studio"),
      sample_host("5a7f", "Home Mac mini"), sample_host("6a7f", "Family iMac")};
  // The first two paired Macs are on the network too, under the same keys, so only the office one
  // is there unpaired.
  return {paired, {{paired[0].key, paired[0].name}, {paired[1].key, paired[1].name}, office}};
}

std::vector<viewer::SessionOutput> fixture_display_list_event(const std::string& name,
                                                              bool pairing) {
  using namespace viewer::output;
  const std::vector<proto::DisplayInfo> displays{
      {1, "Built-in Retina Display", 3024, 1964, 2.0F, true},
      {2, "LG UltraFine 27″", 5120, 2880, 2.0F, false},
  };
  const proto::HostInfo info{.model_identifier = "Mac15,6",
                             .model_name = "MacBook Pro 14″",
                             .os_major = 26,
                             .os_minor = 1,
                             .os_patch = 0,
                             .shares_wallpaper = true,
                             .os = proto::Os::MacOs};

  std::vector<viewer::SessionOutput> outputs{HostName{name}};
  // Only a session that pairs reports this, right after the name and ahead of the displays.
  if (pairing) outputs.emplace_back(Paired{name, proto::format_ticket(office_imac())});
  outputs.insert(outputs.end(),
                 {Displays{displays, 1}, HostOs{proto::Os::MacOs}, Page{info}, Rtt{1200}});
  return outputs;
}

}  // namespace velmorak::app
