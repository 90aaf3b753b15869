window.loaded.insecureScript = true;
