// TODO(K49): the order pages' addresses; until then every request is recorded and gets no
// address.
#include "terminal/web/OrderPages.h"

namespace {
std::vector<OrderPageRequest>& Requests()
{
    static std::vector<OrderPageRequest> requests;
    return requests;
}
} // namespace

std::string BuildOrderPageUrl(const std::string& kind, const OrderPageParams& params)
{
    Requests().push_back({kind, params});
    return {};
}

std::vector<OrderPageRequest> OrderPageRequests() { return Requests(); }

void ResetOrderPageRequestsForTests() { Requests().clear(); }
