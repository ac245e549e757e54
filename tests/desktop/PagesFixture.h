// The six pages built in a standard window's tab control in the main window's order, with the
// toolkit root running; the form is not shown (nothing is laid out).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "PagesTestSupport.h"
#include "TTabAssociar.h"
#include "TTabCertificados.h"
#include "TTabDispositivos.h"
#include "TTabErroGeral.h"
#include "TTabHome.h"
#include "TTabVersion.h"
#include "TZeltaGUI_Start.h"
#include "TZeltaGUI.h"

struct MainPages {
  explicit MainPages(TZeltaGUITabControl* tabs)
      : Home(new TTabHome(tabs)),
        Associar(new TTabAssociar(tabs)),
        Certificados(new TTabCertificados(tabs)),
        Dispositivos(new TTabDispositivos(tabs)),
        ErroGeral(new TTabErroGeral(tabs)),
        Version(new TTabVersion(tabs)) {}
  TTabHome* Home;
  TTabAssociar* Associar;
  TTabCertificados* Certificados;
  TTabDispositivos* Dispositivos;
  TTabErroGeral* ErroGeral;
  TTabVersion* Version;
};

class PagesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TZeltaGUI_Start();
    form = std::make_unique<PagesForm>();
    pages = std::make_unique<MainPages>(form->TabControl);
  }
  void TearDown() override {
    pages.reset();
    form.reset();
    TZeltaGUI_Stop();
  }

  std::unique_ptr<PagesForm> form;
  std::unique_ptr<MainPages> pages;
};
