// The error-protocol window (one instance, ProtocolFM, made after login): a
// small rich-text editor whose text callers set before showing it modally.
// Files are saved as RTF whatever their extension and opened as RTF or
// plain text; a first command-line argument naming an existing file is
// shown in place of the caller's text at every showing.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QSpinBox;
class QTextEdit;
class QToolButton;
class QWidget;

class TProtocolFM : public QDialog
{
    Q_OBJECT
public:
    explicit TProtocolFM(QWidget *parent = nullptr);
    ~TProtocolFM() override;

    QTextEdit *Editor = nullptr;
    QString FileName = QStringLiteral("Untitled");

    // The program's arguments; tests set their own.
    static QStringList CommandLineArguments;

    // Loads a file into the editor (RTF or plain text); false when unreadable.
    bool LoadFile(const QString &path);
    // Writes the editor's text as RTF.
    bool SaveFile(const QString &path);
    void FileNewItemClick();
    void FileOpenItemClick();
    void FileSaveItemClick();
    void FileSaveAsItemClick();
    void FilePrintItemClick();
    // The first status panel ("Стр.: %3d   Стл: %3d").
    QString PositionText() const;
    // Asks to save a modified text; false on Cancel.
    bool CheckFileSave();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void updateStatus();
    void updateToolbar();
    void applyFormat(const std::function<void(class QTextCharFormat &)> &change);
    void updateRuler();

    QLabel *m_panels[3] = {nullptr, nullptr, nullptr};
    QComboBox *FontName = nullptr;
    QSpinBox *FontSize = nullptr;
    QToolButton *m_bold = nullptr, *m_italic = nullptr, *m_underline = nullptr;
    QToolButton *m_left = nullptr, *m_center = nullptr, *m_right = nullptr, *m_bullets = nullptr;
    QToolButton *m_cut = nullptr, *m_copy = nullptr, *m_paste = nullptr;
    QWidget *m_ruler = nullptr;
    QLabel *m_markers[3] = {nullptr, nullptr, nullptr};
    bool m_updating = false;
};

extern TProtocolFM *ProtocolFM;

// The four steps of every caller in one: caption, text, shown modally.
void ShowProtocolWindow(const QString &caption, const QString &text);
// The same, with `text` appended to the text the window already holds.
void AppendToProtocolWindow(const QString &caption, const QString &text);
