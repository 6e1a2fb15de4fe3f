#include "http/gated_server.h"

#include "http/bounded_thread_pool.h"
#include "http/client_address.h"
#include "http/socket_stream.h"

#include <algorithm>
#include <boost/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace veldorn::server::http {
namespace {

using Clock = std::chrono::steady_clock;

// A connection is served on one thread from its first request to its last.
thread_local bool t_closeAfterAnswer = false;
thread_local SocketStream* t_stream = nullptr;
thread_local std::optional<std::size_t> t_wholeBody;

std::chrono::milliseconds millis(time_t seconds, time_t micros) {
    return std::chrono::milliseconds(seconds * 1000 + micros / 1000);
}

// One request slot, held while a request is handled and answered.
class SlotLease {
public:
    explicit SlotLease(std::counting_semaphore<>& slots) : m_slots(slots) { m_slots.acquire(); }
    ~SlotLease() { m_slots.release(); }
    SlotLease(const SlotLease&) = delete;
    SlotLease& operator=(const SlotLease&) = delete;

private:
    std::counting_semaphore<>& m_slots;
};

// A client still sending a refused body reads the answer only once its own write is done; closing
// with its data unread would reset the connection and lose the answer. So, as web servers do, the
// answer is followed by an end of writing and the rest is read and dropped for a short while, on the
// connection thread, holding no request slot.
void drainBeforeClose(socket_t socket) {
    constexpr auto kLinger = std::chrono::seconds(2);
    constexpr int kQuietMillis = 500;
    ::shutdown(socket, SHUT_WR);
    const auto until = Clock::now() + kLinger;
    char scratch[16 * 1024];
    while (Clock::now() < until) {
        pollfd fd{socket, POLLIN, 0};
        if (::poll(&fd, 1, kQuietMillis) <= 0)
            return;
        if (::recv(socket, scratch, sizeof scratch, 0) <= 0)
            return;
    }
}

// Drops what has already arrived, without waiting, so that closing does not reset the connection
// over it.
void dropArrived(socket_t socket) {
    char scratch[16 * 1024];
    while (::recv(socket, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
}

const char* reasonOf(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    default:
        return "Service Unavailable";
    }
}

constexpr std::string_view kSlowBody = "Запрос не получен целиком вовремя: соединение слишком медленное. "
                                       "Повторите попытку.";
constexpr std::string_view kBrokenBody = "Некорректный запрос: тело запроса передано с ошибкой.";
constexpr std::string_view kTooLarge = "Слишком большой запрос: данные не помещаются в допустимый размер.";
constexpr std::string_view kTooManyConnections =
    "Слишком много соединений с этого адреса. Повторите попытку через несколько секунд.";
constexpr std::string_view kMemoryBusy =
    "Сервер сейчас занят сохранением других больших изменений. Повторите попытку через несколько секунд.";

} // namespace

GatedServer::GatedServer(const GateSettings& settings, BodyRouter router, RefusalLog refusals)
    : m_settings(settings), m_router(std::move(router)), m_refusals(std::move(refusals)),
      m_requestSlots(static_cast<std::ptrdiff_t>(settings.requestSlots)),
      m_addresses(settings.connectionsPerAddress, settings.connectionThreads),
      m_memory(settings.memoryBudget, settings.memorySharePerOwner) {
    new_task_queue = [threads = settings.connectionThreads] { return new BoundedThreadPool(threads, threads); };
}

void GatedServer::closeAfterAnswer(httplib::Response& res) {
    res.set_header("Connection", "close");
    t_closeAfterAnswer = true;
}

std::optional<std::string> GatedServer::takeBody() {
    if (!t_stream || !t_wholeBody)
        return std::nullopt;
    const std::size_t length = *std::exchange(t_wholeBody, std::nullopt);
    return t_stream->takeBody(length);
}

void GatedServer::refuse(socket_t socket, const RequestHead& head, int status, std::string_view message,
                         bool drain) {
    // The routes' own answers are made on request threads; these few are written here, in the JSON
    // form the API uses, since no request thread is to be spent on them.
    const std::string body = boost::json::serialize(boost::json::object{{"message", message}});
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                         "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n";
    if (status == 503)
        answer += "Retry-After: 5\r\n";
    answer += "\r\n" + body;
    (void)::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (drain)
        drainBeforeClose(socket);
    else
        dropArrived(socket);
    if (m_refusals)
        m_refusals(head, status);
}

GatedServer::BodyOutcome GatedServer::readBody(SocketStream& stream, const RequestHead& head,
                                               MemoryBudget::Lease& lease,
                                               const std::function<bool()>& stopping) {
    if (!head.hasBody() || head.malformedLength)
        return BodyOutcome::Ready;
    const BodyRoute route = m_router(head);
    // A declared length past the limit is refused unread by the request's own handling.
    if (!head.chunked && *head.contentLength > route.limit)
        return BodyOutcome::Ready;
    const auto refuseWith = [&](int status, std::string_view message, bool drain) {
        refuse(stream.socket(), head, status, message, drain);
        return BodyOutcome::Refused;
    };
    if (route.refusal)
        return refuseWith(route.refusal->first, route.refusal->second, true);

    // Reservations grow in steps of at least this, and double, so that a large body is not copied
    // into a larger buffer more than a few times.
    constexpr std::size_t kStep = 1024u * 1024u;
    const bool budgeted = route.memoryFactor > 0;
    // Raises the reservation to cover `bytes` of body; false when the budget has no room in time.
    const auto cover = [&](std::size_t bytes) {
        const auto need = static_cast<std::size_t>(static_cast<double>(bytes) * route.memoryFactor);
        const auto until = Clock::now() + m_settings.budgetWait;
        if (lease.held())
            return lease.growTo(need, until);
        auto taken = m_memory.reserve(route.owner, need, until);
        if (taken)
            lease = std::move(*taken);
        return taken.has_value();
    };
    const std::size_t declared = head.chunked ? route.limit : *head.contentLength;
    std::size_t covered = budgeted ? std::min(declared, std::max(route.expected, kStep)) : declared;
    if (budgeted && !cover(covered))
        return refuseWith(503, kMemoryBusy, true);
    // Only now is the body welcome; a refusal above came before the client sent it.
    if (head.expectsContinue) {
        constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        if (stream.write(kContinue.data(), kContinue.size()) != static_cast<ssize_t>(kContinue.size()))
            return BodyOutcome::Closed;
    }
    const auto start = Clock::now();
    const auto deadlineFor = [&](std::size_t bytes) {
        return start + m_settings.bodyTimeBase +
               std::chrono::milliseconds(bytes * 1000 / std::max<std::size_t>(m_settings.bodyFloorRate, 1));
    };
    const auto notArrived = [&](SocketStream::Arrival arrival) {
        return arrival == SocketStream::Arrival::Late ? refuseWith(408, kSlowBody, true) : BodyOutcome::Closed;
    };
    // A coded body is decoded by its handler, to a size its raw bytes do not tell: it reserves the
    // route's whole allowance, but only once it has arrived and the handler is about to run.
    const auto ready = [&] {
        if (budgeted && head.encoded && !cover(route.limit))
            return refuseWith(503, kMemoryBusy, true);
        return BodyOutcome::Ready;
    };

    if (!head.chunked) {
        const std::size_t length = *head.contentLength;
        const auto until = deadlineFor(length);
        for (;;) {
            stream.reserveBody(covered);
            const auto arrival = stream.fillBody(covered, until, m_settings.bodyIdle, stopping);
            if (arrival != SocketStream::Arrival::Done)
                return notArrived(arrival);
            if (covered == length)
                break;
            covered = std::min(length, std::max(covered * 2, covered + kStep));
            if (!cover(covered))
                return refuseWith(503, kMemoryBusy, true);
        }
        if (!head.encoded)
            t_wholeBody = length;
        return ready();
    }

    // Chunked: read until the last chunk, or until the body decodes past the limit (the handler then
    // refuses it from what is buffered). The deadline moves on with what has arrived, so a client
    // must keep up the floor rate throughout.
    ChunkScanner scanner;
    for (;;) {
        switch (scanner.scan(stream.afterHead())) {
        case ChunkScanner::State::Complete:
            return ready();
        case ChunkScanner::State::Malformed:
            return refuseWith(400, kBrokenBody, true);
        case ChunkScanner::State::NeedMore:
            break;
        }
        if (scanner.decoded() > route.limit)
            return BodyOutcome::Ready;
        // Framing around tiny chunks can make the raw body far larger than what it decodes to.
        if (stream.afterHead().size() > route.limit + route.limit / 2 + 64u * 1024u)
            return refuseWith(413, kTooLarge, true);
        if (budgeted && scanner.decoded() + kStep > covered) {
            covered = std::min(route.limit + kStep, std::max(covered * 2, scanner.decoded() + kStep));
            if (!cover(covered))
                return refuseWith(503, kMemoryBusy, true);
        }
        const auto until = deadlineFor(std::min(scanner.decoded(), route.limit));
        const auto arrival = stream.readMore(until, m_settings.bodyIdle, stopping);
        if (arrival != SocketStream::Arrival::Done)
            return notArrived(arrival);
    }
}

bool GatedServer::process_and_close_socket(socket_t socket) {
    SocketStream stream(socket, millis(read_timeout_sec_, read_timeout_usec_),
                        millis(write_timeout_sec_, write_timeout_usec_));
    const auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    bool ok = false;
    std::string address;
    int port = 0;
    stream.get_remote_ip_and_port(address, port);
    // A trusted proxy carries many clients on its connections: the limits in front of it apply there.
    // It is still counted, and its idle connections, too, give way when connection threads run short.
    const std::string canonical = canonicalAddress(address).value_or(address);
    const bool proxy = std::find(m_settings.uncappedAddresses.begin(), m_settings.uncappedAddresses.end(),
                                 canonical) != m_settings.uncappedAddresses.end();
    // Counted by network, as every per-address limit is: an IPv6 line holds a whole /64.
    auto admission = m_addresses.admit(limitKey(canonical), !proxy);
    if (!admission) {
        refuse(socket, RequestHead{}, 503, kTooManyConnections, false);
    } else {
        t_stream = &stream;
        // While nothing of the next request has arrived, the connection is idle and closes when its
        // thread is wanted for another address's.
        bool yielded = false;
        const auto stoppingOrYielding = [&] {
            if (stopping())
                return true;
            yielded = stream.idle() && admission->yieldIfCrowded();
            return yielded;
        };
        for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
            // The first head gets the head timeout; later ones wait as long as an idle keep-alive
            // connection is kept.
            const bool first = left == keep_alive_max_count_;
            const auto within =
                first ? m_settings.headTimeout : std::chrono::milliseconds(keep_alive_timeout_sec_ * 1000);
            if (!stream.awaitHead(within, stoppingOrYielding)) {
                // A client that has only just connected is told why, should it send its request.
                if (yielded && first)
                    refuse(socket, RequestHead{}, 503, kTooManyConnections, false);
                break;
            }
            // No route offers ranges: every answer is sent whole. The library would otherwise cut
            // answers by a Range it does not check against their length.
            stream.dropFields({"range", "if-range"});
            const RequestHead head = parseRequestHead(stream.head());
            // Held until the answer is written: the handler's copies of the body count against it.
            MemoryBudget::Lease memory;
            t_wholeBody.reset();
            if (readBody(stream, head, memory, stopping) != BodyOutcome::Ready)
                break;
            bool closed = false;
            {
                const SlotLease slot(m_requestSlots);
                t_closeAfterAnswer = false;
                ok = process_request(stream, left == 1, closed, nullptr);
            }
            t_wholeBody.reset();
            if (t_closeAfterAnswer) {
                drainBeforeClose(socket);
                break;
            }
            if (!ok || closed)
                break;
        }
        t_stream = nullptr;
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return ok;
}

} // namespace veldorn::server::http
