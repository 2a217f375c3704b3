#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/AddressFence.h"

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
  EXPECT_FALSE(fence.Refuses("http://127.0.0.1:8081/"));
  EXPECT_FALSE(fence.Refuses("about:blank"));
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

}  // namespace
}  // namespace vistrel
