#pragma once
// The back office's order pages: the address of the page of one kind with its parameters.

#include <string>
#include <utility>
#include <vector>

using OrderPageParams = std::vector<std::pair<std::string, std::string>>;

std::string BuildOrderPageUrl(const std::string& kind, const OrderPageParams& params);

// The calls made so far (the stand-in's record, for tests).
struct OrderPageRequest {
    std::string kind;
    OrderPageParams params;
};
std::vector<OrderPageRequest> OrderPageRequests();
void ResetOrderPageRequestsForTests();
