#include "storage/postgres_connection.h"

#include <libpq-fe.h>
#include <memory>

namespace veldorn::server::db {
namespace {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

} // namespace

std::string numberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int next = 1;
    bool quoted = false;
    for (const char c : sql) {
        if (c == '\'')
            quoted = !quoted;
        if (c == '?' && !quoted) {
            out += '$';
            out += std::to_string(next++);
        } else {
            out += c;
        }
    }
    return out;
}

PostgresConnection::PostgresConnection(const std::string& url) {
    m_conn = PQconnectdb(url.c_str());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw Unavailable("cannot connect to PostgreSQL: " + message);
    }
    // Quiet NOTICEs (for example "relation already exists, skipping") instead of printing them.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
}

PostgresConnection::~PostgresConnection() {
    if (m_conn)
        PQfinish(m_conn);
}

bool PostgresConnection::usable() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

namespace {

[[noreturn]] void raise(pg_conn* conn, const PGresult* result, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    if (PQstatus(conn) != CONNECTION_OK)
        throw Unavailable(message);
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state && std::string_view(state) == "23505")
        throw UniqueViolation(message);
    throw DatabaseError(message);
}

bool succeeded(const PGresult* result) {
    const auto status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

} // namespace

const std::string& PostgresConnection::statementName(std::string_view sql) {
    const std::string key(sql);
    if (const auto it = m_statements.find(key); it != m_statements.end())
        return it->second;
    std::string name = "s" + std::to_string(m_statements.size() + 1);
    const std::string text = numberPlaceholders(sql);
    ResultPtr prepared(PQprepare(m_conn, name.c_str(), text.c_str(), 0, nullptr));
    if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        raise(m_conn, prepared.get(), "prepare");
    return m_statements.emplace(key, std::move(name)).first->second;
}

PostgresConnection::OwnedResult PostgresConnection::run(std::string_view sql, std::span<const Param> params) {
    if (!usable())
        throw Unavailable("PostgreSQL connection lost");
    const std::string& name = statementName(sql);
    std::vector<std::string> numbers(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    std::vector<int> lengths(params.size(), 0);
    std::vector<int> formats(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
            numbers[i] = std::to_string(*number);
            values[i] = numbers[i].c_str();
        } else if (const auto* text = std::get_if<std::string_view>(&params[i])) {
            // Sent as binary so the text needs no terminating NUL; the server reads it as the type
            // it infers, which for these statements is always text.
            values[i] = text->data() ? text->data() : "";
            lengths[i] = static_cast<int>(text->size());
            formats[i] = 1;
        }
    }
    ResultPtr result(PQexecPrepared(m_conn, name.c_str(), static_cast<int>(params.size()), values.data(),
                                    lengths.data(), formats.data(), 0));
    if (!result || !succeeded(result.get()))
        raise(m_conn, result.get(), "query");
    return OwnedResult(result.release(), PQclear);
}

Result PostgresConnection::query(std::string_view sql, std::span<const Param> params) {
    const OwnedResult result = run(sql, params);
    Result out;
    const int rows = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    out.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        std::vector<std::optional<std::string>> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result.get(), r, c))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                             static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
        }
        out.rows.emplace_back(std::move(row));
    }
    const char* affected = PQcmdTuples(result.get());
    out.affected = (affected && *affected) ? std::stoll(affected) : 0;
    return out;
}

void PostgresConnection::forEachText(std::string_view sql, std::span<const Param> params,
                                     const std::function<void(std::string_view)>& each) {
    const OwnedResult result = run(sql, params);
    const int rows = PQntuples(result.get());
    for (int r = 0; r < rows; ++r)
        each(std::string_view(PQgetvalue(result.get(), r, 0),
                              static_cast<std::size_t>(PQgetlength(result.get(), r, 0))));
}

void PostgresConnection::execScript(std::string_view sql) {
    if (!usable())
        throw Unavailable("PostgreSQL connection lost");
    ResultPtr result(PQexec(m_conn, std::string(sql).c_str()));
    if (!result || !succeeded(result.get()))
        raise(m_conn, result.get(), "exec");
}

void PostgresConnection::begin(bool) {
    execScript("BEGIN");
    m_inTransaction = true;
}

void PostgresConnection::commit() {
    m_inTransaction = false;
    execScript("COMMIT");
}

void PostgresConnection::rollback() noexcept {
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (usable())
        ResultPtr(PQexec(m_conn, "ROLLBACK"));
}

} // namespace veldorn::server::db
