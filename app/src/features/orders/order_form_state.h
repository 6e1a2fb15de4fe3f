#pragma once

#include <QObject>
#include <QQmlEngine>

namespace veldorn {

// What the new-order dialog and the order editor share: the six typed texts and their field errors.
// Each dialog adds its own amount rule, title and record.
class OrderFormState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString clientName MEMBER m_clientName NOTIFY textsChanged)
    Q_PROPERTY(QString phone MEMBER m_phone NOTIFY textsChanged)
    Q_PROPERTY(QString device MEMBER m_device NOTIFY textsChanged)
    Q_PROPERTY(QString malfunction MEMBER m_malfunction NOTIFY textsChanged)
    Q_PROPERTY(QString serialNumber MEMBER m_serialNumber NOTIFY textsChanged)
    Q_PROPERTY(QString amount MEMBER m_amount NOTIFY textsChanged)
    Q_PROPERTY(QString clientNameError READ clientNameError NOTIFY validationChanged)
    Q_PROPERTY(QString phoneError READ phoneError NOTIFY validationChanged)
    Q_PROPERTY(QString deviceError READ deviceError NOTIFY validationChanged)
    Q_PROPERTY(QString malfunctionError READ malfunctionError NOTIFY validationChanged)
    Q_PROPERTY(QString amountError READ amountError NOTIFY validationChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QString clientNameError() const { return m_errors[0]; }
    [[nodiscard]] QString phoneError() const { return m_errors[1]; }
    [[nodiscard]] QString deviceError() const { return m_errors[2]; }
    [[nodiscard]] QString malfunctionError() const { return m_errors[3]; }
    [[nodiscard]] QString amountError() const { return m_errors[4]; }

    void setTexts(const QString& clientName, const QString& phone, const QString& device,
                  const QString& malfunction, const QString& serialNumber, const QString& amount);

Q_SIGNALS:
    void textsChanged();
    void validationChanged();

protected:
    // Checks every field with the dialog's own amount error; each failing field gets its message.
    // True when all pass.
    bool checkFields(const QString& amountError);

    QString m_clientName, m_phone, m_device, m_malfunction, m_serialNumber, m_amount;

private:
    QString m_errors[5];
};

} // namespace veldorn
