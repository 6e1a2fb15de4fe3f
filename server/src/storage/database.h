#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// A thin, dialect-neutral view of one database connection. Every query is written once with "?"
// placeholders and bound parameters; values come back as text, as both engines can give them.
namespace veldorn::server::db {

enum class Dialect { Sqlite, Postgres };

// A bound parameter. Text is borrowed: it must outlive the query call.
using Param = std::variant<std::nullptr_t, std::int64_t, std::string_view>;

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A UNIQUE constraint refused the write.
class UniqueViolation : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};
// The database cannot be reached; the connection is unusable afterwards.
class Unavailable : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

class Row {
public:
    explicit Row(std::vector<std::optional<std::string>> values) : m_values(std::move(values)) {}
    [[nodiscard]] bool isNull(std::size_t i) const { return !m_values.at(i).has_value(); }
    [[nodiscard]] const std::string& text(std::size_t i) const;
    [[nodiscard]] std::string takeText(std::size_t i);
    [[nodiscard]] std::int64_t integer(std::size_t i) const;
    [[nodiscard]] bool boolean(std::size_t i) const { return integer(i) != 0; }

private:
    std::vector<std::optional<std::string>> m_values;
};

struct Result {
    std::vector<Row> rows;
    std::int64_t affected = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    [[nodiscard]] virtual Dialect dialect() const = 0;
    virtual Result query(std::string_view sql, std::span<const Param> params) = 0;
    Result query(std::string_view sql, std::initializer_list<Param> params = {}) {
        return query(sql, std::span<const Param>(params.begin(), params.size()));
    }
    // The first column of each row as text (NULL as empty), handed over as it is read, without a copy
    // per row: for results of many large rows that are only passed on.
    virtual void forEachText(std::string_view sql, std::span<const Param> params,
                             const std::function<void(std::string_view)>& each) {
        for (const Row& row : query(sql, params).rows)
            each(row.isNull(0) ? std::string_view() : std::string_view(row.text(0)));
    }
    // Several statements without parameters (schema migrations).
    virtual void execScript(std::string_view sql) = 0;
    // A write transaction holds the database's write lock from its first statement, so that a
    // read followed by a write inside it cannot be overtaken.
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // False once the connection has failed in a way that makes it unusable.
    [[nodiscard]] virtual bool usable() const = 0;
};

// Runs `work` in a transaction: committed when it returns, rolled back when it throws.
template <class Work> auto inTransaction(Connection& connection, bool write, Work&& work) {
    connection.begin(write);
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            connection.commit();
        } else {
            auto result = work();
            connection.commit();
            return result;
        }
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace veldorn::server::db
