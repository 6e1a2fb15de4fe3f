#pragma once

#include "http/address_limit.h"
#include "http/memory_budget.h"
#include "http/request_head.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <httplib.h>
#include <optional>
#include <semaphore>
#include <string>
#include <utility>
#include <vector>

namespace veldorn::server::http {

// How the gate treats a request's body: read up to `limit` bytes, and for routes that hold several
// copies of a large body while handling it, reserve `memoryFactor` times its size from the memory
// budget (0: nothing reserved). Up to `expected` bytes of body are reserved before reading, past
// that the reservation grows with the bytes that have arrived: a declared length costs the client
// nothing to claim, so it alone must not hold memory everyone shares.
struct BodyRoute {
    std::size_t limit = 0;
    double memoryFactor = 0;
    std::size_t expected = 0;
    // Whose share of the memory budget the reservation counts against (the saving organisation).
    std::string owner;
    // Set when the request is refused from its head alone (a large save by someone who may not save):
    // answered before anything is reserved or read.
    std::optional<std::pair<int, std::string>> refusal;
};

struct GateSettings {
    std::size_t requestSlots = 32;
    // The whole head must arrive within this.
    std::chrono::milliseconds headTimeout{5000};
    std::size_t connectionsPerAddress = 64;
    // Peers the cap does not count (trusted proxies), in canonical form.
    std::vector<std::string> uncappedAddresses;
    // Connection threads, each serving one open connection (idle keep-alive ones included).
    std::size_t connectionThreads = 256;
    // A body must arrive within `bodyTimeBase` plus one second per `bodyFloorRate` bytes of it, and
    // never pause for `bodyIdle`: a body that stops arriving gives back its memory and its thread
    // long before that deadline.
    std::chrono::milliseconds bodyTimeBase{10000};
    std::size_t bodyFloorRate = 256u * 1024u;
    std::chrono::milliseconds bodyIdle{10000};
    std::size_t memoryBudget = 1024u * 1024u * 1024u;
    // The most of the memory budget one owner holds at once.
    std::size_t memorySharePerOwner = 1024u * 1024u * 1024u;
    // How long a request waits for room in the memory budget before it is refused.
    std::chrono::milliseconds budgetWait{2000};
};

// The HTTP server with connections and request threads kept apart. The library ties a thread to a
// connection from accept to close, so a client that sent half a request, or trickled its body, held
// one of the few request threads for the whole read timeout, and a handful of them stalled everyone.
// Here a connection reads its whole request, head and body (up to the route's limit), on a
// connection thread (cheap, many, and under deadlines for the whole head and body, not per read),
// and only then takes one of the request slots for running the handler and writing the answer. A
// request thread never waits for a client's bytes. Between keep-alive requests the slot is given back,
// and once connection threads run short an idle connection of an address holding many gives its
// thread back too (see AddressLimit).
class GatedServer : public httplib::Server {
public:
    using BodyRouter = std::function<BodyRoute(const RequestHead&)>;
    // Told of every request the gate refuses itself (the head is empty when none was read).
    using RefusalLog = std::function<void(const RequestHead&, int status)>;

    GatedServer(const GateSettings& settings, BodyRouter router, RefusalLog refusals);

    // Ends the connection once `res`, the answer being made on this thread, is written: for refusals
    // that leave the request's body unread, which must not be taken for the next request.
    static void closeAfterAnswer(httplib::Response& res);

    // The body of the request being handled on this thread, when the gate read it whole as sent
    // (declared length, no content coding): moved out without a copy. Nothing otherwise; it is then
    // read through the library's content reader, from what the gate buffered.
    [[nodiscard]] static std::optional<std::string> takeBody();

    [[nodiscard]] const MemoryBudget& memoryBudget() const { return m_memory; }
    [[nodiscard]] const AddressLimit& addressLimit() const { return m_addresses; }

private:
    enum class BodyOutcome { Ready, Refused, Closed };

    bool process_and_close_socket(socket_t socket) override;
    BodyOutcome readBody(class SocketStream& stream, const RequestHead& head, MemoryBudget::Lease& lease,
                         const std::function<bool()>& stopping);
    void refuse(socket_t socket, const RequestHead& head, int status, std::string_view message, bool drain);

    GateSettings m_settings;
    BodyRouter m_router;
    RefusalLog m_refusals;
    std::counting_semaphore<> m_requestSlots;
    AddressLimit m_addresses;
    MemoryBudget m_memory;
};

} // namespace veldorn::server::http
