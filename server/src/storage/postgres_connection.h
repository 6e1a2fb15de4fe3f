#pragma once

#include "storage/database.h"

#include <memory>
#include <string>
#include <unordered_map>

struct pg_conn;
struct pg_result;

namespace veldorn::server::db {

// One libpq connection. Statements are prepared once per connection; "?" placeholders are
// rewritten to $1, $2, ... on the way.
class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const std::string& url);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    [[nodiscard]] Dialect dialect() const override { return Dialect::Postgres; }
    using Connection::query;
    Result query(std::string_view sql, std::span<const Param> params) override;
    void forEachText(std::string_view sql, std::span<const Param> params,
                     const std::function<void(std::string_view)>& each) override;
    void execScript(std::string_view sql) override;
    void begin(bool write) override;
    void commit() override;
    void rollback() noexcept override;
    [[nodiscard]] bool usable() const override;

private:
    const std::string& statementName(std::string_view sql);
    using OwnedResult = std::unique_ptr<pg_result, void (*)(pg_result*)>;
    OwnedResult run(std::string_view sql, std::span<const Param> params);

    pg_conn* m_conn = nullptr;
    std::unordered_map<std::string, std::string> m_statements; // sql -> prepared name
    bool m_inTransaction = false;
};

// "?" placeholders outside quoted literals become $1, $2, ...
[[nodiscard]] std::string numberPlaceholders(std::string_view sql);

} // namespace veldorn::server::db
