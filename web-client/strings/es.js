// Informal «tú»; «equipo» for computer and «emparejar» for pair.

export const ES = {
  // The host list.
  "Computers": "Equipos",
  "Settings": "Ajustes",
  "Local": "En casa",
  "local, on your Wi-Fi network": "en casa, en tu red wifi",
  "Offline": "Sin conexión",
  "offline": "sin conexión",
  "{n} displays": { one: "{n} pantalla", other: "{n} pantallas" },
  "Seen {age}": "Visto {age}",
  "seen {age}": "visto {age}",
  "Connected {age}": "Conectado {age}",
  "just now": "ahora mismo",
  "{n}m ago": "hace {n} min",
  "{n}h ago": "hace {n} h",
  "yesterday": "ayer",
  "{n}d ago": "hace {n} d",
  " inch": " pulgadas",
  "Connect": "Conectar",
  "More": "Más",
  "Fingerprint {fingerprint}": "Huella {fingerprint}",
  "Connect To": "Conectar a",
  "Rename": "Cambiar nombre",
  "Rename…": "Cambiar nombre…",
  "The name changes only on this device.": "El nombre solo cambia en este dispositivo.",
  "Cancel": "Cancelar",
  "Save": "Guardar",
  "Unpair": "Desemparejar",
  "Unpair…": "Desemparejar…",
  "Unpair “{name}”?": "¿Desemparejar «{name}»?",
  "On This Network": "En esta red",
  "Computers with Fenwiq open on this network.": "Equipos con Fenwiq abierto en esta red.",
  "Not paired": "Sin emparejar",
  "A new version of Fenwiq is available": "Hay una versión nueva de Fenwiq",
  "Download": "Descargar",
  "Pair {name}": "Emparejar {name}",
  "You’ll need to open the QR code’s link again to reconnect.":
    "Para volver a conectar tendrás que abrir otra vez el enlace del código QR.",

  // The first run, and adding a computer.
  "Pair": "Emparejar",
  "Pairing with a code isn’t available on Windows yet.":
    "Todavía no se puede emparejar con un código en Windows.",
  "Add Computer": "Añadir equipo",
  "Paste Link": "Pegar enlace",
  "Pairing Link": "Enlace de emparejamiento",
  "On the computer, open Fenwiq’s pairing window and click “Copy Link”. Check the fingerprint before pairing.":
    "En el equipo, abre la ventana de emparejamiento de Fenwiq y haz clic en «Copiar enlace». Comprueba la huella antes de emparejar.",
  "On “{name}”, open Fenwiq’s pairing window, click “Copy Link” and check the fingerprint before pairing.":
    "En «{name}», abre la ventana de emparejamiento de Fenwiq, haz clic en «Copiar enlace» y comprueba la huella antes de emparejar.",
  "The clipboard has no Fenwiq pairing link.":
    "En el portapapeles no hay ningún enlace de emparejamiento de Fenwiq.",
  "This link isn’t from Fenwiq. Copy the one in Fenwiq’s pairing window.":
    "Este enlace no es de Fenwiq. Copia el de la ventana de emparejamiento de Fenwiq.",
  "Pair with “{name}”?": "¿Emparejar con «{name}»?",
  "Computer fingerprint:": "Huella del equipo:",
  "Pair only if it matches the one the computer shows in its pairing window.":
    "Empareja solo si coincide con la que muestra el equipo en su ventana de emparejamiento.",
  "Don’t see your computer? Open Fenwiq on it and copy the link from its pairing window.":
    "¿No ves tu equipo? Abre Fenwiq en él y copia el enlace de su ventana de emparejamiento.",
  "Your computer, on this PC": "Tu equipo, en este PC",
  "See and control your Mac or PC from here. Get started in three steps.":
    "Mira y controla tu Mac o tu PC desde aquí. Empieza en tres pasos.",
  "Install Fenwiq on the other computer": "Instala Fenwiq en el otro equipo",
  "On a Mac it lives in the menu bar; on a PC, in the tray.":
    "En un Mac está en la barra de menús; en un PC, en la bandeja del sistema.",
  "Open Fenwiq’s pairing window there and click “Copy Link”":
    "Abre allí la ventana de emparejamiento de Fenwiq y haz clic en «Copiar enlace»",
  "In its menu, choose “Pair a Device…”.":
    "En su menú, elige «Emparejar un dispositivo…» (en un PC, «Pair a device…»).",
  "Copy Link": "Copiar enlace",
  "Paste the link here": "Pega el enlace aquí",
  "The computer shows its fingerprint with the link. Check that they match before pairing.":
    "El equipo muestra su huella junto al enlace. Comprueba que coinciden antes de emparejar.",
  "Found: {name}": "Encontrado: {name}",
  "Looking for computers on this network…": "Buscando equipos en esta red…",
  "This page needs a secure context (https or localhost) to keep the browser’s key.":
    "Esta página necesita un contexto seguro (https o localhost) para guardar la clave del navegador.",

  // The connection card.
  "Wake the Mac.": "Saca el Mac del reposo.",
  "Open Fenwiq on the Mac.": "Abre Fenwiq en el Mac.",
  "On the Mac, open System Settings > Privacy & Security > Screen Recording and turn on Fenwiq.":
    "En el Mac, abre Ajustes del Sistema > Privacidad y seguridad > Grabación de pantalla y activa Fenwiq.",
  "Another device may have connected to this Mac.":
    "Puede que otro dispositivo se haya conectado a este Mac.",
  "Only one device controls the Mac at a time. Reconnecting from here disconnects the other one.":
    "Solo un dispositivo controla el Mac a la vez. Si vuelves a conectar desde aquí, el otro se desconecta.",
  "Try Again": "Reintentar",
  "Reconnect": "Volver a conectar",
  "The Mac refused the connection.": "El Mac ha rechazado la conexión.",
  "The Mac’s key doesn’t match the one you paired. If you reinstalled it, forget it and pair it again.":
    "La clave del Mac no coincide con la que emparejaste. Si lo has reinstalado, olvídalo y vuelve a emparejarlo.",
  "“{name}” closed the connection.": "«{name}» ha cerrado la conexión.",
  "The connection to the Mac was lost.": "Se ha perdido la conexión con el Mac.",
  "The Mac answered but didn’t finish the secure connection. Update Fenwiq on both devices.":
    "El Mac ha respondido, pero no ha completado la conexión segura. Actualiza Fenwiq en los dos dispositivos.",
  "The Mac didn’t finish pairing.": "El Mac no ha completado el emparejamiento.",
  "The Mac isn’t sending video. Check the Screen Recording permission on the Mac.":
    "El Mac no envía vídeo. Revisa el permiso de Grabación de pantalla en el Mac.",
  "The Mac isn’t responding on this network. It may be asleep, or Fenwiq may be closed on it.":
    "El Mac no responde en esta red. Puede que esté en reposo o que Fenwiq esté cerrado.",
  "Finding the Mac": "Buscando el Mac",
  "Mac found": "Mac encontrado",
  "Secure connection": "Conexión segura",
  "Pairing with the Mac": "Emparejando con el Mac",
  "Receiving video": "Recibiendo vídeo",
  "Make sure the Mac is on and Fenwiq is open on it.":
    "Comprueba que el Mac está encendido y tiene Fenwiq abierto.",
  "The Mac answered and is checking the connection.":
    "El Mac ha respondido y está comprobando la conexión.",
  "If no video arrives, check the Screen Recording permission on the Mac.":
    "Si no llega el vídeo, revisa el permiso de Grabación de pantalla en el Mac.",
  "Wake the computer.": "Saca el equipo de la suspensión.",
  "Open Fenwiq on the computer.": "Abre Fenwiq en el equipo.",
  "Make sure both computers are on the same network.":
    "Comprueba que los dos equipos están en la misma red.",
  "Update Fenwiq on both computers.": "Actualiza Fenwiq en los dos equipos.",
  "If the computer forgot this PC, pair it again.":
    "Si el equipo ha olvidado este PC, vuelve a emparejarlo.",
  "Another device may have connected to the computer.":
    "Puede que otro dispositivo se haya conectado al equipo.",
  "Only one device controls the computer at a time. Reconnecting from here disconnects the other one.":
    "Solo un dispositivo controla el equipo a la vez. Si vuelves a conectar desde aquí, el otro se desconecta.",
  "Paste Another Link": "Pegar otro enlace",
  "The computer refused the connection.": "El equipo ha rechazado la conexión.",
  "The link isn’t valid or has expired, or the computer declined it.":
    "El enlace no es válido o ha caducado, o el equipo lo ha rechazado.",
  "The computer’s key doesn’t match the one you paired. If you reinstalled it, forget it and pair it again.":
    "La clave del equipo no coincide con la que emparejaste. Si lo has reinstalado, olvídalo y vuelve a emparejarlo.",
  "This PC and “{name}” have versions of Fenwiq that don’t work together.":
    "Este PC y «{name}» tienen versiones de Fenwiq que no son compatibles.",
  "The connection to the computer was lost.": "Se ha perdido la conexión con el equipo.",
  "The computer answered but didn’t finish the secure connection.":
    "El equipo ha respondido, pero no ha completado la conexión segura.",
  "The computer didn’t finish pairing.": "El equipo no ha completado el emparejamiento.",
  "The computer isn’t sending video.": "El equipo no envía vídeo.",
  "The computer isn’t responding on this network. It may be asleep, or Fenwiq may be closed on it.":
    "El equipo no responde en esta red. Puede que esté en suspensión o que Fenwiq esté cerrado.",
  "Finding the computer": "Buscando el equipo",
  "Computer found": "Equipo encontrado",
  "Pairing with the computer": "Emparejando con el equipo",
  "Does “{name}” show this code?": "¿Aparece este código en «{name}»?",
  "Waiting for “{name}” to allow it…": "Esperando a que «{name}» lo permita…",
  "Code {code}": "Código {code}",
  "It Matches": "Coincide",
  "If it does, press It Matches here and Allow on that computer. If not, press Cancel.":
    "Si es así, pulsa Coincide aquí y Permitir en ese equipo. Si no, pulsa Cancelar.",
  "“{name}” didn’t allow this PC, or the time to allow it ran out.":
    "«{name}» no ha dado permiso a este PC, o se ha agotado el tiempo para hacerlo.",
  "Open Fenwiq on the computer. Press It Matches here only if both show the same code, then Allow there.":
    "Abre Fenwiq en el equipo. Pulsa Coincide aquí solo si los dos muestran el mismo código, y después Permitir allí.",
  "Make sure the computer is on and Fenwiq is open on it.":
    "Comprueba que el equipo está encendido y tiene Fenwiq abierto.",
  "The computer answered and is checking the connection.":
    "El equipo ha respondido y está comprobando la conexión.",
  "Keep Fenwiq’s pairing window open on the computer and allow this PC there.":
    "Deja abierta la ventana de emparejamiento de Fenwiq en el equipo y da permiso allí a este PC.",
  "local network": "red local",
  "Done": "Hecho",
  "Failed": "Ha fallado",
  "In progress": "En curso",
  "Pending": "Pendiente",
  "{n} seconds": { one: "{n} segundo", other: "{n} segundos" },
  "Timed out ({n} s)": "Tiempo agotado ({n} s)",
  "Local network": "Red local",
  "Route: {route}": "Ruta: {route}",
  "Step: {step}": "Paso: {step}",
  "Error: {error}": "Error: {error}",
  "Time: {time}": "Hora: {time}",
  "Disconnected from “{name}”": "Desconectado de «{name}»",
  "Another device ({name}) took control of this computer":
    "Otro dispositivo ({name}) ha tomado el control de este equipo",
  "Couldn’t connect to “{name}”": "No se ha podido conectar con «{name}»",
  "Try This": "Prueba esto",
  "Show Diagnostics": "Ver diagnóstico",
  "Hide Diagnostics": "Ocultar diagnóstico",
  "Back to Computers": "Volver a Equipos",
  "Copy": "Copiar",

  // The session, its strip and the display picker.
  "Mac screen": "Pantalla del Mac",
  "Computer screen": "Pantalla del equipo",
  "Dismiss": "Cerrar aviso",
  "Available when the car is parked": "Disponible con el coche aparcado",
  "Display {name}": "Pantalla {name}",
  "Connected to “{name}”": "Conectado a {name}",
  "Disconnect from “{name}”?": "¿Desconectar de {name}?",
  "Disconnect": "Desconectar",
  "Capture→display": "Captura→pantalla",
  "Slow connection": "Conexión lenta",
  "Controls": "Controles",
  "Show Controls": "Mostrar controles",
  "Move Controls": "Mover controles",
  "Shows latency details.": "Muestra los detalles de la latencia.",
  "Display {i} of {n}": "Pantalla {i} de {n}",
  "Chooses which Mac display to view": "Elige qué pantalla del Mac ver",
  "Chooses which display to view": "Elige qué pantalla ver",
  "Mac Actions": "Acciones del Mac",
  "PC Actions": "Acciones del PC",
  "Keys go to the computer while this window is in front. Ctrl+Alt+Home keeps them on this PC.":
    "Las teclas van al equipo mientras esta ventana está delante. Ctrl+Alt+Inicio las deja en este PC.",
  "Mission Control": "Mission Control",
  "App Windows": "Ventanas de la app",
  "Show Desktop": "Mostrar escritorio",
  "Apps": "Apps",
  "Notification Center": "Centro de notificaciones",
  "Move Left a Space": "Ir al espacio de la izquierda",
  "Move Right a Space": "Ir al espacio de la derecha",
  "Spotlight": "Spotlight",
  "Task View": "Vista de tareas",
  "Search": "Buscar",
  "Desktop to the Left": "Escritorio de la izquierda",
  "Desktop to the Right": "Escritorio de la derecha",
  "Full Screen": "Pantalla completa",
  "Exit Full Screen": "Salir de pantalla completa",
  "Position": "Posición",
  "Floating": "Flotante",
  "Docked at Bottom": "Dock abajo",
  "Choose Display": "Elegir pantalla",
  "Close": "Cerrar",
  "“{name}” has {n} displays.": {
    one: "{name} tiene {n} pantalla.",
    other: "{name} tiene {n} pantallas.",
  },
  "{name}, {w} by {h}": "{name}, {w} por {h}",
  "Current display": "Pantalla actual",
  "Switches to this display": "Cambia a esta pantalla",
  "Connecting": "Conectando",
  "Connecting to “{name}”": "Conectando con {name}",
  "Connection": "Conexión",
  "{n} milliseconds": { one: "{n} milisegundo", other: "{n} milisegundos" },
  "{n}% of frames lost": "{n} % de fotogramas perdidos",
  "{route} · encrypted": "{route} · cifrado",

  // Settings.
  "OK": "Aceptar",
  "Pointer": "Puntero",
  "Scrolling Speed": "Velocidad de desplazamiento",
  "Show Latency": "Mostrar latencia",
  "Reset Settings": "Restablecer ajustes",
  "Reset all input settings?": "¿Restablecer todos los ajustes de entrada?",
  "Reset": "Restablecer",
  "This Computer": "Este equipo",
  "Pair a Device…": "Emparejar un dispositivo…",
  "Fenwiq shows a link and a QR code for the other device. You approve it on this computer.":
    "Fenwiq muestra un enlace y un código QR para el otro dispositivo. Tú lo apruebas en este equipo.",
  "Fenwiq couldn’t open its pairing window on this computer.":
    "Fenwiq no ha podido abrir su ventana de emparejamiento en este equipo.",
  "Reinstall Fenwiq and try again.": "Reinstala Fenwiq y vuelve a intentarlo.",
  "About": "Acerca de",
  "Version": "Versión",
  "Privacy Policy": "Política de privacidad",
  "Help & Support": "Ayuda y soporte",
};
