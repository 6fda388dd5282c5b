set(BROWSER_SOURCES
  BrowserTreeView.h BrowserTreeView.cpp
  MainWindow.h MainWindow.cpp
  NodeKind.h NodeKind.cpp
  TreeAppearance.h TreeAppearance.cpp
  TreeModel.h TreeModel.cpp
  TreeNode.h
)
list(TRANSFORM BROWSER_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/browser/)
