/*
 * Checks how AddressFence decides which addresses to refuse. The tests build a fence with or
 * without blocking, give it the service's port and names through SetService, then ask it by text
 * alone, by text plus a lookup they supply, or by addresses already resolved. One test asks the
 * system's resolver, and the last sends a fence through a GVariant and questions the copy.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/AddressFence.h"
#include "server/HostAddresses.h"

namespace vistrel {
namespace {

// The service's own address is fenced off while it listens, in every
// spelling the engine reads as it, whether or not private addresses are.
TEST(AddressFenceTest, TheServiceItselfIsFencedOffOnlyWhileItListens) {
  AddressFence fence;
  const std::vector<std::string> addresses = {"http://127.0.0.1:8080/", "http:/127.0.0.1:8080/",
                                              "http:\\\\127.0.0.1:8080/", "http://box:8080/"};
  for (const std::string& address : addresses) EXPECT_FALSE(fence.Refuses(address)) << address;
  fence.SetService(8080, {"box"});
  for (const std::string& address : addresses) EXPECT_TRUE(fence.Refuses(address)) << address;
  // Without blocking the port decides: loopback at 8081 is some other service and passes.
  EXPECT_FALSE(fence.Refuses("http://127.0.0.1:8081/"));
  EXPECT_FALSE(fence.Refuses("about:blank"));
  // Port 0 with no names lifts the fence again on the same object.
  fence.SetService(0, {});
  for (const std::string& address : addresses) EXPECT_FALSE(fence.Refuses(address)) << address;
}

TEST(AddressFenceTest, BlockingFencesOffEveryInternalAddressAndTheMachineAtAnyPort) {
  AddressFence fence(true);
  fence.SetService(8080, {"box", "192.0.2.7"});
  for (const char* address :
       {"http://127.0.0.1:81/", "http://10.0.0.1/", "http://[fd00::1]/", "http://0xa9fea9fe/",
        "http://foo.localhost/", "http://box:22/", "http://192.0.2.7:5432/", "http://0.0.0.0/"}) {
    EXPECT_TRUE(fence.Refuses(address)) << address;
  }
  for (const char* address :
       {"http://192.0.2.8/", "https://a.example/", "about:blank", "data:text/html,x"}) {
    EXPECT_FALSE(fence.Refuses(address)) << address;
  }
}

// A name is judged by every address it resolves to; one that does not
// resolve is left to the load. Nothing is resolved without blocking, and a
// text refused already needs no lookup.
TEST(AddressFenceTest, ANameIsRefusedWhenAnyOfItsAddressesIsInside) {
  // The inside address comes second for inside.example, so judging the first one alone would let
  // the name through.
  const std::map<std::string, std::vector<std::string>> names = {
      {"inside.example", {"192.0.2.9", "10.1.2.3"}},
      {"mapped.example", {"::ffff:127.0.0.1"}},
      {"box.example", {"192.0.2.7"}},
      {"outside.example", {"192.0.2.9", "2001:db8::9"}},
  };
  std::vector<std::string> asked;
  // Records each name asked for. The map's keys are lower case, so MAPPED.example is found only if
  // the fence lowers the host before it asks.
  const AddressFence::Lookup lookup = [&](const std::string& name) {
    asked.push_back(name);
    const auto found = names.find(name);
    return found == names.end() ? std::vector<std::string>{} : found->second;
  };
  AddressFence fence(true);
  fence.SetService(8080, {"192.0.2.7"});
  const struct {
    const char* address;
    bool refused;
  } cases[] = {
      {"http://inside.example/", true},   {"https://MAPPED.example:8443/x", true},
      {"http://box.example/", true},      {"http://outside.example/", false},
      {"http://nowhere.example/", false}, {"http:/inside.example/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fence.RefusesResolved(c.address, lookup), c.refused) << c.address;
  }
  // The cases above filled the list; emptied here, it shows whether the next three calls ask for a
  // name. None needs to: two hosts are already addresses, and the data address has no host.
  asked.clear();
  EXPECT_TRUE(fence.RefusesResolved("http://10.0.0.1/", lookup));
  EXPECT_FALSE(fence.RefusesResolved("data:text/html,x", lookup));
  EXPECT_FALSE(fence.RefusesResolved("http://192.0.2.9/", lookup));
  EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);

  AddressFence open;
  EXPECT_FALSE(open.RefusesResolved("http://inside.example/", lookup));
  EXPECT_FALSE(open.NameToResolve("http://inside.example/").has_value());
  // The name comes back in lower case and keeps its final dot.
  EXPECT_EQ(fence.NameToResolve("http://Inside.Example./a"), "inside.example.");
}

// The system's resolver: localhost is inside by its addresses too.
TEST(AddressFenceTest, TheSystemsResolverFindsLocalhostInside) {
  const std::vector<std::string> addresses = LookUpHost("localhost");
  // An empty list would make the next check say nothing about localhost.
  ASSERT_FALSE(addresses.empty());
  EXPECT_TRUE(AddressFence(true).RefusesAddresses(addresses))
      << ::testing::PrintToString(addresses);
  // The top-level name "invalid" is reserved and never resolves; a failed lookup comes back as an
  // empty list.
  EXPECT_TRUE(LookUpHost("no-such-name.invalid").empty());
}

// What a page process is given reads back as the same fence.
TEST(AddressFenceTest, TheFenceCrossesToAPageProcessUnchanged) {
  AddressFence fence(true);
  fence.SetService(8080, {"box", "192.0.2.7"});
  // Sinking takes over a floating reference, which the unref below gives back. The copy is
  // questioned only after that, so it has to stand without the variant.
  GVariant* value = g_variant_ref_sink(fence.ToVariant());
  const auto copy = AddressFence::FromVariant(value);
  g_variant_unref(value);
  ASSERT_TRUE(copy.has_value());
  EXPECT_TRUE(copy->blocksPrivate());
  EXPECT_EQ(copy->version(), fence.version());
  for (const char* address : {"http://box:8080/", "http://192.0.2.7:1/", "http://10.0.0.1/"}) {
    EXPECT_TRUE(copy->Refuses(address)) << address;
  }
  EXPECT_FALSE(copy->Refuses("http://192.0.2.8/"));
  // A variant of another type yields no fence rather than an empty one.
  GVariant* other = g_variant_ref_sink(g_variant_new_string("x"));
  EXPECT_FALSE(AddressFence::FromVariant(other).has_value());
  g_variant_unref(other);
}

}  // namespace
}  // namespace vistrel
