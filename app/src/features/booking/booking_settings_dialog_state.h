#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <cstdint>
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
    QString m_errors[3];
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
// of its own, so removing a service never moves typed text into its neighbour.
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
    Q_PROPERTY(QList<QObject*> services READ services NOTIFY servicesChanged)
    Q_PROPERTY(bool canRemoveService READ canRemoveService NOTIFY servicesChanged)
    Q_PROPERTY(QList<QObject*> schedule READ schedule CONSTANT)

public:
    explicit BookingSettingsDialogState(const json::object& settings, QObject* parent = nullptr);

    [[nodiscard]] QString horizon() const { return m_horizon; }
    void setHorizon(const QString& horizon);
    [[nodiscard]] QStringList intervalLabels() const;
    [[nodiscard]] int intervalIndex() const { return m_intervalIndex; }
    void setIntervalIndex(int index);
    [[nodiscard]] QString titleError() const { return m_errors[0]; }
    [[nodiscard]] QString horizonError() const { return m_errors[1]; }
    [[nodiscard]] QList<QObject*> services() const;
    [[nodiscard]] bool canRemoveService() const { return m_services.size() > 1; }
    [[nodiscard]] QList<QObject*> schedule() const;
    [[nodiscard]] BookingServiceCard* service(int i) const { return m_services.at(i); }
    [[nodiscard]] BookingDayRow* day(int i) const { return m_schedule.at(i); }
    void setTexts(const QString& title, const QString& description, const QString& address,
                  const QString& phone);

    Q_INVOKABLE void addService();
    // Removes the service with that id; never the last one.
    Q_INVOKABLE void removeService(const QString& serviceId);
    // Checks every field; true when all pass and there is at least one service.
    Q_INVOKABLE bool save();
    // The edited record. Call after save() gave true.
    [[nodiscard]] json::object result() const;
    // The stored record a save relies on: the one the dialog opened on, or the newer one it was
    // rebased on after someone else saved the settings meanwhile.
    [[nodiscard]] const json::object& reliedOn() const { return m_reliedOn; }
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
    json::object m_settings;
    json::object m_reliedOn;
    bool m_enabled;
    QString m_title, m_description, m_address, m_phone, m_horizon;
    bool m_horizonEdited = false;
    std::optional<std::int64_t> m_storedHorizon; // none: missing or not a number
    bool m_horizonMissing;
    QList<int> m_intervals;
    int m_intervalIndex = 1;
    bool m_intervalEdited = false;
    bool m_intervalKept = false; // a stored value of the wrong kind, saved as it is unless edited
    QList<BookingServiceCard*> m_services;
    QList<BookingDayRow*> m_schedule;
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
