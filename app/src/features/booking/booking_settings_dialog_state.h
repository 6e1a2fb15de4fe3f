#pragma once

#include "card_list_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <veldorn/domain/json.h>

namespace veldorn {

// One service of the booking dialog: a copy of the stored service object that each edit writes into,
// so a value the user left alone keeps its key as stored (or absent).
class BookingServiceCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by BookingSettingsDialogState")
    Q_PROPERTY(QString serviceId READ serviceId CONSTANT)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString duration READ duration WRITE setDuration NOTIFY changed)
    Q_PROPERTY(QString price READ price WRITE setPrice NOTIFY changed)
    Q_PROPERTY(QString nameError READ nameError NOTIFY validationChanged)
    Q_PROPERTY(QString durationError READ durationError NOTIFY validationChanged)
    Q_PROPERTY(QString priceError READ priceError NOTIFY validationChanged)

public:
    BookingServiceCard(json::object record, QObject* parent);
    // Whether a stored service passes validate() as it is, without a card for it.
    [[nodiscard]] static bool passes(const json::object& record);
    [[nodiscard]] QString serviceId() const;
    [[nodiscard]] bool isActive() const { return m_active; }
    void setActive(bool active);
    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name);
    [[nodiscard]] QString duration() const { return m_duration; }
    void setDuration(const QString& duration);
    [[nodiscard]] QString price() const { return m_price; }
    void setPrice(const QString& price);
    [[nodiscard]] QString nameError() const { return m_errors[0]; }
    [[nodiscard]] QString durationError() const { return m_errors[1]; }
    [[nodiscard]] QString priceError() const { return m_errors[2]; }

    bool validate();
    [[nodiscard]] const json::object& record() const { return m_record; }

Q_SIGNALS:
    void changed();
    void validationChanged();

private:
    json::object m_record;
    bool m_active;
    QString m_name, m_duration, m_price;
    std::array<QString, 3> m_errors; // name, duration, price
};

// One weekday of the working hours, edited the same way as a service.
class BookingDayRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by BookingSettingsDialogState")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QString start READ start WRITE setStart NOTIFY changed)
    Q_PROPERTY(QString end READ end WRITE setEnd NOTIFY changed)
    Q_PROPERTY(QString startError READ startError NOTIFY validationChanged)
    Q_PROPERTY(QString endError READ endError NOTIFY validationChanged)

public:
    BookingDayRow(json::object record, int position, QObject* parent);
    // Whether a stored day passes validate() as it is, without a row for it.
    [[nodiscard]] static bool passes(const json::object& record);
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] QString start() const { return m_start; }
    void setStart(const QString& start);
    [[nodiscard]] QString end() const { return m_end; }
    void setEnd(const QString& end);
    [[nodiscard]] QString startError() const { return m_errors[0]; }
    [[nodiscard]] QString endError() const { return m_errors[1]; }

    bool validate();
    [[nodiscard]] const json::object& record() const { return m_record; }

Q_SIGNALS:
    void changed();
    void validationChanged();

private:
    json::object m_record;
    QString m_label;
    bool m_enabled;
    QString m_start, m_end;
    QString m_errors[2];
};

// "Настройки онлайн-записи" over the stored "bookingSettings" record. The result is a copy of that
// record, so keys the dialog does not know stay as stored. A stored number of the wrong kind shows its
// default and is saved unchanged unless its field is edited. Each service card and day row is an object
// of its own, so removing a service never moves typed text into its neighbour; one is made only when
// the dialog draws it or a caller asks for it, so a document with a hundred thousand services opens
// the dialog as fast as one with a few.
class BookingSettingsDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by BookingOperations")
    Q_PROPERTY(bool enabled MEMBER m_enabled NOTIFY changed)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY changed)
    Q_PROPERTY(QString description MEMBER m_description NOTIFY changed)
    Q_PROPERTY(QString address MEMBER m_address NOTIFY changed)
    Q_PROPERTY(QString phone MEMBER m_phone NOTIFY changed)
    Q_PROPERTY(QString horizon READ horizon WRITE setHorizon NOTIFY changed)
    Q_PROPERTY(QStringList intervalLabels READ intervalLabels CONSTANT)
    Q_PROPERTY(int intervalIndex READ intervalIndex WRITE setIntervalIndex NOTIFY changed)
    Q_PROPERTY(QString titleError READ titleError NOTIFY validationChanged)
    Q_PROPERTY(QString horizonError READ horizonError NOTIFY validationChanged)
    Q_PROPERTY(veldorn::CardListModel* services READ services CONSTANT)
    Q_PROPERTY(bool canRemoveService READ canRemoveService NOTIFY servicesChanged)
    Q_PROPERTY(veldorn::CardListModel* schedule READ schedule CONSTANT)
    Q_PROPERTY(int firstInvalidService READ firstInvalidService NOTIFY validationChanged)
    Q_PROPERTY(int firstInvalidDay READ firstInvalidDay NOTIFY validationChanged)

public:
    explicit BookingSettingsDialogState(const json::object& settings, QObject* parent = nullptr);

    [[nodiscard]] QString horizon() const { return m_horizon; }
    void setHorizon(const QString& horizon);
    [[nodiscard]] QStringList intervalLabels() const;
    [[nodiscard]] int intervalIndex() const { return m_intervalIndex; }
    void setIntervalIndex(int index);
    [[nodiscard]] QString titleError() const { return m_errors[0]; }
    [[nodiscard]] QString horizonError() const { return m_errors[1]; }
    [[nodiscard]] CardListModel* services() const { return m_services; }
    [[nodiscard]] int serviceCount() const { return m_services->rowCount(); }
    [[nodiscard]] bool canRemoveService() const { return serviceCount() > 1; }
    [[nodiscard]] CardListModel* schedule() const { return m_schedule; }
    [[nodiscard]] int dayCount() const { return m_schedule->rowCount(); }
    // A service's card or a day's row, made on the first ask.
    [[nodiscard]] BookingServiceCard* service(int i) const { return m_services->card(i); }
    [[nodiscard]] BookingDayRow* day(int i) const { return m_schedule->card(i); }
    // The first service and day a failed save() found wrong, for the dialog to scroll to; -1 for none.
    [[nodiscard]] int firstInvalidService() const { return m_firstInvalidService; }
    [[nodiscard]] int firstInvalidDay() const { return m_firstInvalidDay; }
    void setTexts(const QString& title, const QString& description, const QString& address,
                  const QString& phone);

    Q_INVOKABLE void addService();
    // Removes the service with that id; never the last one.
    Q_INVOKABLE void removeService(const QString& serviceId);
    // Checks every field; true when all pass and there is at least one service. Cards made afterwards
    // show their errors at once.
    Q_INVOKABLE bool save();
    // The edited record. Call after save() gave true.
    [[nodiscard]] json::object result() const;
    // The stored record a save relies on: the one the dialog opened on, or the newer one it was
    // rebased on after someone else saved the settings meanwhile.
    [[nodiscard]] const json::object& reliedOn() const { return *m_reliedOn; }
    // The dialog again over `newer`: every setting the user changed here (a service list or the
    // working hours count as one setting each) keeps what was typed, the rest shows theirs.
    [[nodiscard]] BookingSettingsDialogState* rebasedOn(const json::object& newer, QObject* parent) const;

    // A time of the working hours: exactly two digits, a colon and two digits, else "ЧЧ:ММ".
    Q_INVOKABLE static QString validateTime(const QString& text);

Q_SIGNALS:
    void changed();
    void validationChanged();
    void servicesChanged();

private:
    std::shared_ptr<const json::object> m_settings; // as opened; never changed (the lists point into it)
    std::shared_ptr<const json::object> m_reliedOn;
    bool m_enabled;
    QString m_title, m_description, m_address, m_phone, m_horizon;
    bool m_horizonEdited = false;
    std::optional<std::int64_t> m_storedHorizon; // none: missing or not a number
    bool m_horizonMissing;
    QList<int> m_intervals;
    int m_intervalIndex = 1;
    bool m_intervalEdited = false;
    bool m_intervalKept = false; // a stored value of the wrong kind, saved as it is unless edited
    LazyCardList<BookingServiceCard>* m_services;
    LazyCardList<BookingDayRow>* m_schedule;
    bool m_checked = false; // save() has been tried
    int m_firstInvalidService = -1;
    int m_firstInvalidDay = -1;
    QString m_errors[2];
};

// The number rules of the booking dialog's fields; empty when the text is accepted.
namespace bookingRules {
// A trimmed text of digits (with an optional "-") that fits in 64 bits; none otherwise.
[[nodiscard]] std::optional<std::int64_t> wholeNumber(const QString& text);
[[nodiscard]] QString horizonError(const QString& text);
[[nodiscard]] QString durationError(const QString& text);
[[nodiscard]] QString priceError(const QString& text);
} // namespace bookingRules

} // namespace veldorn
