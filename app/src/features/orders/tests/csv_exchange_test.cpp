#include "orders_board_state.h"
#include "workspace_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>
#include <veldorn/domain/order_csv.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::start;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

const char* const kHeader = "Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма";

// The board over the fixture's session, with the clipboard as export and import use it.
class CsvExchangeTest : public WorkspaceFixture {
protected:
    OrdersBoardState board;

    void SetUp() override {
        WorkspaceFixture::SetUp();
        session->setClock([] { return *parseIsoDateTime("2025-04-01T09:00:00Z"); });
        board.setSession(session.get());
        QGuiApplication::clipboard()->clear();
    }

    static json::object named(const char* organization) {
        return json::object{{"organizationProfile", json::object{{"name", organization}}}};
    }

    // The first column of each record of a CSV text.
    static std::vector<std::string> firstColumn(const QString& text) {
        std::vector<std::string> column;
        for (const CsvRecord& record : parseCsv(text.toStdString()))
            column.push_back(record.at(0));
        return column;
    }

    // Runs "Экспортировать" and waits for its message.
    QString exportAndWait() {
        QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
        board.exportOrders();
        EXPECT_TRUE(waitUntil([&] { return messages.count() == 1; }));
        return messages.isEmpty() ? QString() : messages.first().at(0).toString();
    }

    // Opens the import dialog with `clipboard`, confirms it and waits for the import's message.
    QString importAndWait(const QString& clipboard) {
        QGuiApplication::clipboard()->setText(clipboard);
        QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
        board.importOrders();
        EXPECT_NE(board.csvImportForm(), nullptr);
        board.acceptCsvImport();
        EXPECT_TRUE(waitUntil([&] { return messages.count() == 1; }));
        return messages.isEmpty() ? QString() : messages.first().at(0).toString();
    }
};

// Every order, newest first whatever the filters, in a read-only workspace and while a save runs.
TEST_F(CsvExchangeTest, ExportCopiesEveryOrderNewestFirstWithoutAGuard) {
    const struct {
        const char* name;
        json::array orders;
        bool readOnly, saving;
        std::vector<std::string> numbers;
        const char* message;
    } cases[] = {
        {"filtered",
         threeOrders(),
         false,
         false,
         {"Номер", "17", "5", "3"},
         "CSV с 3 заказами скопирован в буфер"},
        {"read-only",
         threeOrders(),
         true,
         false,
         {"Номер", "17", "5", "3"},
         "CSV с 3 заказами скопирован в буфер"},
        {"saving",
         threeOrders(),
         false,
         true,
         {"Номер", "17", "5", "3"},
         "CSV с 3 заказами скопирован в буфер"},
        {"empty", json::array(), false, false, {"Номер"}, "CSV с 0 заказами скопирован в буфер"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadWith(workspaceBody(c.orders, 4, c.readOnly));
        board.setSearchText(QStringLiteral("ничего похожего"));
        std::optional<veldorn::testing::Running<bool>> save;
        if (c.saving) {
            server.hold();
            server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
            save.emplace(
                start(session->saveSnapshot(json::object(*session->board()->workspace().snapshot()), "")));
            ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
        }
        EXPECT_EQ(exportAndWait(), QString::fromUtf8(c.message));
        const QString text = QGuiApplication::clipboard()->text();
        EXPECT_EQ(firstColumn(text), c.numbers);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(kHeader)));
        EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
        if (save) {
            server.release();
            ASSERT_TRUE(waitUntil([&] { return save->finished(); }));
        }
        board.setSearchText(QString());
    }
}

// No workspace, a read-only one or a save running: the dialog does not open and nothing is said.
TEST_F(CsvExchangeTest, ImportDoesNotStartWhenTheWorkspaceCannotChange) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(kHeader) +
                                          "\n,new,Олег,+7 911 000-00-00,Pixel,Экран,1");
    QSignalSpy opened(&board, &OrdersBoardState::csvImportDialogRequested);
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);

    board.importOrders(); // nothing loaded yet
    loadWith(workspaceBody(threeOrders(), 4, true));
    board.importOrders();
    loadWith(workspaceBody(threeOrders(), 4));
    server.hold();
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    auto save = start(session->saveSnapshot(json::object(*session->board()->workspace().snapshot()), ""));
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    board.importOrders();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(board.csvImportForm(), nullptr);
    EXPECT_EQ(messages.count(), 0);
    server.release();
    ASSERT_TRUE(waitUntil([&] { return save.finished(); }));

    board.importOrders(); // and once the save has ended, it does
    EXPECT_EQ(opened.count(), 1);
}

// A text that fails the rules, or brings nothing new, is only reported: nothing reaches the server.
TEST_F(CsvExchangeTest, ImportThatFailsOrFindsNothingNewSavesNothing) {
    loadWith(workspaceBody(threeOrders(), 4));
    ASSERT_EQ(exportAndWait(), "CSV с 3 заказами скопирован в буфер");
    const QString exported = QGuiApplication::clipboard()->text();
    const QString header = QString::fromUtf8(kHeader);
    const struct {
        const char* name;
        QString text;
        const char* message;
    } cases[] = {
        {"exported back", exported, "Новых заказов в CSV не найдено"},
        {"unclosed quote", header + "\n1,new,\"Олег,+7 911,Pixel,Экран,1", "Незакрытая кавычка в CSV"},
        {"no clipboard text", QString(), "Нет строк с заказами"},
        {"row without a phone", header + "\n\n,new,Олег,,Pixel,Экран,1",
         "Строка 3: заполните обязательные поля"},
        {"no phone column", "Номер,Статус,Клиент,Устройство,Неисправность,Сумма\n1,new,Олег,Pixel,Экран,1",
         "Не найдена колонка «телефон»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importAndWait(c.text), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 0);
    EXPECT_EQ(board.totalCount(), 3);
    EXPECT_EQ(board.csvImportForm(), nullptr);
}

// The confirmed text, as edited and untrimmed, brings its new rows in front of the others: an own
// number is kept, a missing one takes the next free, a taken one is skipped.
TEST_F(CsvExchangeTest, ImportSavesTheNewRowsInFrontUnderTheUserAndOrganisation) {
    loadWith(workspaceBody(threeOrders(), 4, false, named("Сервис Плюс")));
    const QString clipboard =
        QString::fromUtf8(kHeader) + "\r\n17,ready,Иван Петров,+7 900 111-22-33,iPhone,Экран,1\r\n";
    QGuiApplication::clipboard()->setText(QStringLiteral("  ") + clipboard);
    QSignalSpy opened(&board, &OrdersBoardState::csvImportDialogRequested);
    board.importOrders();
    ASSERT_EQ(opened.count(), 1);
    ASSERT_NE(board.csvImportForm(), nullptr);
    EXPECT_TRUE(board.csvImportForm()->isEditable());
    EXPECT_EQ(board.csvImportForm()->shownText(), QStringLiteral("  ") + clipboard);

    // The user drops the leading spaces and adds two rows in the field.
    board.csvImportForm()->setEditedText(clipboard +
                                         "40,in_progress,\"Олег \"\"Мастер\"\"\",+7 911 000-00-00,Pixel 8,"
                                         "\"Разбит экран,\nне заряжается\",\"1 234,50\"\r\n"
                                         ",Готов,Мария,+7 912 000-00-00,Galaxy,Не включается,abc");
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    board.acceptCsvImport();
    EXPECT_EQ(board.csvImportForm(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Импортировано заказов: 2");

    const json::object snapshot = sentSnapshot();
    const json::array& sent = snapshot.at("orders").as_array();
    ASSERT_EQ(sent.size(), 5u);
    const json::object& first = sent[0].as_object();
    EXPECT_EQ(first.at("number"), 40);
    EXPECT_EQ(first.at("status"), "in_progress");
    EXPECT_EQ(first.at("client").as_object().at("name"), "Олег \"Мастер\"");
    EXPECT_EQ(first.at("malfunction"), "Разбит экран,\nне заряжается");
    EXPECT_EQ(first.at("agreedAmountKopecks"), 123450);
    EXPECT_EQ(first.at("manager"), "Анна");
    EXPECT_EQ(first.at("location"), "Сервис Плюс");
    EXPECT_EQ(first.at("createdAt"), "2025-04-01T09:00:00.000Z"); // the clock read once, for every row
    const json::object& second = sent[1].as_object();
    EXPECT_EQ(second.at("number"), 41);
    EXPECT_EQ(second.at("status"), "new");
    EXPECT_EQ(second.at("agreedAmountKopecks"), 0);
    EXPECT_EQ(sent[2].as_object().at("number"), 3); // the existing orders follow, as they were

    EXPECT_EQ(board.totalCount(), 5);
    EXPECT_EQ(board.orders()->orderAt(0)->number, 40);
    EXPECT_EQ(board.orders()->orderAt(1)->number, 41);
}

// A text too large for the field: shown in part, ending after a whole line, and imported unchanged
// whatever the field holds.
TEST(CsvImportDialogStateTest, LargeTextIsShownInPartAndConfirmedUnchanged) {
    const QString row = QStringLiteral("1,new,Иван,+7 900 111-22-33,iPhone,Экран,1.00\r\n");
    const struct {
        qsizetype length;
        bool editable;
    } cases[] = {
        {CsvImportDialogState::kEditableLimit, true},
        {CsvImportDialogState::kEditableLimit + 1, false},
    };
    for (const auto& c : cases) {
        QString text = row.repeated(c.length / row.size() + 1).left(c.length);
        CsvImportDialogState form(text);
        EXPECT_EQ(form.isEditable(), c.editable) << c.length;
        EXPECT_EQ(form.note().isEmpty(), c.editable) << c.length;
        if (c.editable) {
            EXPECT_EQ(form.shownText(), text);
        } else {
            EXPECT_LE(form.shownText().size(), CsvImportDialogState::kShownLimit);
            EXPECT_TRUE(form.shownText().endsWith(QLatin1Char('\n')));
            EXPECT_TRUE(text.startsWith(form.shownText()));
        }
        const QString edited = form.shownText() + "x";
        form.setEditedText(edited);
        EXPECT_EQ(form.text(), c.editable ? edited : text) << c.length;
    }
}

// An import whose answer was lost: the dialog comes back with the text, and importing again under the
// same operation stores its orders once.
TEST_F(CsvExchangeTest, AnImportWhoseAnswerWasLostIsStoredOnce) {
    useOperationsRoad();
    loadWith(workspaceBody(json::array{}, 4));
    QGuiApplication::clipboard()->setText(QString::fromUtf8(kHeader) +
                                          "\n7,Новый,Ольга,+7 900 000-00-01,iPhone 12,Экран,1500\n"
                                          "8,Новый,Пётр,+7 900 000-00-02,Pixel 7,Батарея,900\n");
    board.importOrders();
    ASSERT_NE(board.csvImportForm(), nullptr);
    QSignalSpy reopened(&board, &OrdersBoardState::csvImportDialogRequested);
    saveThroughALostAnswer([&] { board.acceptCsvImport(); }, [&] { return reopened.count(); });
    EXPECT_EQ(board.totalCount(), 2);
    EXPECT_EQ(heldCount("orders", "device", "iPhone 12"), 1);
    EXPECT_EQ(board.csvImportForm(), nullptr);
}

} // namespace
