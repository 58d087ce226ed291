// Quick palette: its content comes later; the page already loads the shared parts.
import "./style.css";
import "./core.js";

// Lets the palette's own style rules be scoped to this page.
document.documentElement.dataset.page = "quick";
