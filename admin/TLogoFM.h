// The splash shown while start-up creates the long-lived windows and the data
// module: a borderless window centred on the screen with the version.
#pragma once

#include <QWidget>

#include <memory>

class QLabel;

class TLogoFM : public QWidget
{
    Q_OBJECT
public:
    explicit TLogoFM(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormShow();
};

// The start-up's splash: a TLogoFM shown and painted at once.
std::unique_ptr<QObject> ShowLogoSplash();
