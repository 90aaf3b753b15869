window.loaded.secureScript = true;
