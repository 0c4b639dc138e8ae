/*
 * Gives the About box its title after the base class initialisation.
 */
#include "app/AboutDialog.h"

BOOL CAboutDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText("Quorvane V1.1");
  return TRUE;
}
