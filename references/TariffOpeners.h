// The tariff windows as the main window's commands open them, and the
// reference viewer's items of its menu; RegisterTariffWindows registers them
// under the commands' names.
#pragma once

class QWidget;
class Registry;

// The openers of the main window's commands: each prepares the data module's dataset as
// the window needs it and shows the window modally.
void OpenCareTariffs(QWidget *parent);
// `kind` 1: TARIFUSL, 2: TARIFONK (stored in TariffServicesMode).
void OpenServiceTariffs(QWidget *parent, int kind);
// The dataset steps of the service-tariff opener alone.
void PrepareServiceTariffs(int kind);
void OpenDispanserisationTariffs(QWidget *parent);
void OpenStandardTariffs(QWidget *parent);
void OpenAvailabilityTariff(QWidget *parent);
void OpenKsgGroups(QWidget *parent);
// The KSG groups' dataset pointed at KSG and opened.
void PrepareKsgGroups();
// The rates window over FcdsKsgspr, closed again afterwards.
void OpenKsgRates(QWidget *parent);

void RegisterTariffWindows(Registry &registry);
