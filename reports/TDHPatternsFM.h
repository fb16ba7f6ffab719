// The document templates "Шаблоны документов" (form DHPatternsFM) over the
// data module's template dataset FcdsDHPaterns: the list, its speciality
// filter, adding, renaming and deleting, the template editor, and the
// template files of the folder "Patterns". By ProtocolMode it also chooses a
// template for the protocol editor (3) or stores the editor's workbook into
// one (2).
#pragma once

#include <QDialog>
#include <QVector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TfmEHealth;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TDHPatternsFM : public QDialog
{
    Q_OBJECT
public:
    // `editor` is the protocol editor that opened the list in mode 2 or 3.
    explicit TDHPatternsFM(QWidget *owner = nullptr, TfmEHealth *editor = nullptr);
    ~TDHPatternsFM() override;

    enum class State { Browsing, Adding, Renaming };
    State CurrentState() const { return m_state; }
    platform::db::ClientDataSet *Templates() const { return m_templates; }

    void UpdateActions();
    void AddClick();
    void RenameClick();
    void DeleteClick();
    // "Сохранить" of the input panel; false when refused or failed.
    bool SaveClick();
    void CancelClick();
    // F3 or a double click in the speciality code: the specialities picker.
    void PickSpeciality();
    void EditTemplateClick();
    // A speciality of the filter menu chosen.
    void FilterBySpeciality(int code, const QString &name);
    void FilterCheckClick(bool on);
    // "Выбранный шаблон" (false) or "Все шаблоны" (true); the file written, empty on failure.
    QString ExportClick(bool all);
    // "Импорт" with the file chosen; false when nothing was imported.
    bool ImportFile(const QString &path);
    void ImportClick();
    // Double click or Enter on a row, by ProtocolMode.
    void RowChosen();
    void ExitClick();
    void done(int result) override;

    QAction *action(const QString &name) const;
    QMenu *SpecialityMenu() const { return m_specialityMenu; }
    QLineEdit *NameEdit() const { return edName; }
    QLineEdit *CodeEdit() const { return edCode; }
    QCheckBox *FilterCheck() const { return cbFilter; }
    QString FooterText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openTemplates();
    void buildSpecialityMenu();
    bool checkCode(bool quiet);
    void storeEditorWorkbook();
    void hidePanel();

    TfmEHealth *m_editor = nullptr;
    platform::db::ClientDataSet *m_templates = nullptr;
    platform::ui::DataGrid *dbgDHPatterns = nullptr;
    QWidget *pnInput = nullptr;
    QLineEdit *edName = nullptr, *edCode = nullptr;
    QLabel *laSpeciality = nullptr, *m_footer = nullptr;
    QPushButton *btnSave = nullptr, *btnCancel = nullptr;
    QCheckBox *cbFilter = nullptr;
    QMenu *m_specialityMenu = nullptr;
    QVector<QPair<QString, int>> m_specialities;
    QString m_filterName;
    State m_state = State::Browsing;
    bool m_opened = false;
    bool m_enabling = true;
};

extern TDHPatternsFM *DHPatternsFM;
